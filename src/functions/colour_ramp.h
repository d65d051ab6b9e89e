/* colour_ramp.h: the channel values of a blend, step by step, without a
   division per step. Step t of n has the value start + (d * t) / n with the
   quotient truncated toward zero, so every value lies between the two
   colours and leans toward the first. */
#ifndef QUOREL_COLOUR_RAMP_H
#define QUOREL_COLOUR_RAMP_H

#include <cstdint>

struct ChannelRamp {
  int32_t start;
  int32_t sign;     /* of d */
  uint64_t whole;   /* |d| / n: added to the quotient each step */
  uint64_t part;    /* |d| % n: added to the remainder each step */
  uint64_t n;
  uint64_t quotient;  /* floor(|d| * t / n) */
  uint64_t remainder; /* |d| * t mod n */
};

/* A ramp from start to end (each 0..255) over n steps, placed at step t. */
inline ChannelRamp RampAt(int32_t start, int32_t end, uint64_t n, uint64_t t) {
  int32_t d = end - start;
  uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
  uint64_t product = magnitude * t; /* |d| <= 255 and t < 2^33: no overflow */
  return {start, d < 0 ? -1 : 1, magnitude / n, magnitude % n, n, product / n, product % n};
}

inline uint8_t RampValue(const ChannelRamp& ramp) {
  return static_cast<uint8_t>(ramp.start + ramp.sign * static_cast<int32_t>(ramp.quotient));
}

inline void RampStep(ChannelRamp& ramp) {
  ramp.quotient += ramp.whole;
  ramp.remainder += ramp.part;
  if (ramp.remainder >= ramp.n) {
    ramp.quotient++;
    ramp.remainder -= ramp.n;
  }
}

inline void RampStepBack(ChannelRamp& ramp) {
  ramp.quotient -= ramp.whole;
  if (ramp.remainder < ramp.part) {
    ramp.quotient--;
    ramp.remainder += ramp.n - ramp.part;
  } else {
    ramp.remainder -= ramp.part;
  }
}

/* Blue, green and red together. */
struct ColourRamp {
  ChannelRamp blue, green, red;
};

struct Colour {
  uint8_t blue, green, red;
};

inline Colour ColourValue(const ColourRamp& ramp) {
  return {RampValue(ramp.blue), RampValue(ramp.green), RampValue(ramp.red)};
}

inline void ColourStep(ColourRamp& ramp) {
  RampStep(ramp.blue);
  RampStep(ramp.green);
  RampStep(ramp.red);
}

inline void ColourStepBack(ColourRamp& ramp) {
  RampStepBack(ramp.blue);
  RampStepBack(ramp.green);
  RampStepBack(ramp.red);
}

#endif
