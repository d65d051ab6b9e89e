// host_kit.h: what a host needs to use the quorel library: load it, own the
// tables it works on, and send it typed requests through DispatchAPI.
//
//   auto library = quorel::Library::load(quorel::defaultLibraryPath());
//   quorel::Tables tables(64, 64);
//   quorel::Host host(*library);
//   host.initThread(tables);
//   for (auto& f : host.functions()) ...
#pragma once

#include <quorel/quorel.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace quorel {

// The library, loaded by path with the platform's loader and unloaded when
// the object goes.
class Library {
 public:
  static Result<Library> load(const std::filesystem::path& path);
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // Once unloaded or moved from, the object calls nothing: send() answers 0
  // and leaves the request as it was, and symbol() answers null.
  int32_t send(ApiRequest& request) const { return dispatch_ != nullptr ? dispatch_(&request) : 0; }
  void* symbol(const char* name) const;  // null when absent
  void unload();                         // early, for tests of unloading

 private:
  Library(void* handle, DispatchApiFn dispatch) : handle_(handle), dispatch_(dispatch) {}
  static void close(void* handle);  // the platform loader's unload
  void* handle_ = nullptr;
  DispatchApiFn dispatch_ = nullptr;
};

// The file name of the library on this platform, and its path beside the
// running program.
std::string libraryFileName(std::string_view stem = "quorel");
std::filesystem::path executableDirectory();
std::filesystem::path defaultLibraryPath();

// A HandleTable and a SlotTable in the host's memory, fresh: every entry
// free and the search starting at 1.
class Tables {
 public:
  Tables(uint16_t handleCapacity, uint16_t slotCapacity);
  HandleTable* handles() { return reinterpret_cast<HandleTable*>(handles_.get()); }
  SlotTable* slots() { return reinterpret_cast<SlotTable*>(slots_.get()); }
  std::span<const std::byte> handleBytes() const { return {handles_.get(), handleSize_}; }
  std::span<const std::byte> slotBytes() const { return {slots_.get(), slotSize_}; }

 private:
  std::unique_ptr<std::byte[]> handles_, slots_;
  size_t handleSize_, slotSize_;
};

struct FunctionInfo {
  std::string name;
  uintptr_t routine;
  uint16_t paramCount;
  std::string paramTypes;
};

struct InterfaceInfo {
  uint32_t version;
  const LibraryTable* table;
};

// The library's answer to InitThread or QueryLibrary, refused with a message
// unless it speaks this kit's interface version. A library that serves no
// requests (its load-time setup failed, say) answers version 0.
Result<InterfaceInfo> checkInterface(const InterfaceInfo& info);

// The offered functions; a null name or parameter-type text reads as empty.
std::vector<FunctionInfo> readLibraryTable(const LibraryTable* table);

// Typed requests on the calling thread. Every call is one DispatchAPI request.
class Host {
 public:
  explicit Host(const Library& library) : library_(&library) {}

  InterfaceInfo initThread(Tables& tables, uintptr_t hostRoutine = 0);
  InterfaceInfo queryLibrary();
  std::vector<FunctionInfo> functions() { return readLibraryTable(queryLibrary().table); }

  uint32_t allocHandle(uint32_t size, uint16_t tag = 0);
  void freeHandle(uint32_t number);
  void* handleToPointer(uint32_t number);

  uint32_t allocSlot(uint32_t value);
  void freeSlot(uint32_t number);
  uint32_t getSlot(uint32_t number);

  void callFunction(uintptr_t routine, const ArgumentBlock& arguments = {});
  void callWithValues(uintptr_t routine, uintptr_t value, uintptr_t extra);
  uintptr_t callWithArguments(uintptr_t routine, uintptr_t value, const ArgumentBlock& arguments = {});

  // Copies data into a fresh handle, calls the routine with that handle's
  // number at byte 30 of the arguments, and frees the handle.
  Result<void> callWithData(uintptr_t routine, std::span<const std::byte> data);

  ApiRequest send(uint32_t command, uintptr_t value = 0, uintptr_t extra = 0, uintptr_t routine = 0,
                  const ArgumentBlock& arguments = {});

 private:
  const Library* library_;
};

}  // namespace quorel
