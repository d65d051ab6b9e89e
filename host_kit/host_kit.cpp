/*
 * Keeps the loaded library's lifetime, lays out the two tables a host lends to it, and turns typed
 * calls into requests. Host's calls all pass through send, which fills a fresh ApiRequest, hands
 * it to the Library and returns the record, from whose fields the results are read. Host only
 * points at its Library, so that object must stay in place and alive while the Host is used. The
 * loading and symbol lookup themselves are left to the platform's own sources.
 */
#include "host_kit.h"

#include <cstring>
#include <utility>

namespace quorel {

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), dispatch_(std::exchange(other.dispatch_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test, self-assignment would unload the library and leave the object empty.
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    dispatch_ = std::exchange(other.dispatch_, nullptr);
  }
  return *this;
}

Library::~Library() { unload(); }

// Safe to repeat: handle_ is nulled as it is passed to close, so the destructor does nothing after
// an early unload or a move.
void Library::unload() {
  dispatch_ = nullptr;  // it points into the image about to go
  if (handle_ != nullptr) close(std::exchange(handle_, nullptr));
}

std::filesystem::path defaultLibraryPath() { return executableDirectory() / libraryFileName(); }

// Each table is a header followed by its entries in one allocation. With 64 entries each on a
// 64-bit target, that is 4 + 8 * 64 = 516 bytes for handles and 6 + 4 * 64 = 262 for slots.
Tables::Tables(uint16_t handleCapacity, uint16_t slotCapacity)
    : handleSize_(offsetof(HandleTable, blocks) + sizeof(uintptr_t) * handleCapacity),
      slotSize_(offsetof(SlotTable, values) + sizeof(uint32_t) * slotCapacity) {
  // Allocated in the body because the sizes are declared after the pointers and so are initialised
  // after them.
  handles_ = std::make_unique<std::byte[]>(handleSize_);  // zero-filled
  slots_ = std::make_unique<std::byte[]>(slotSize_);
  // Entry 0 is never handed out, so the search starts at 1. The zero fill has already marked the
  // entries free and set the slot table's inUse to 0.
  handles()->searchStart = 1;
  handles()->capacity = handleCapacity;
  slots()->searchStart = 1;
  slots()->capacity = slotCapacity;
}

Result<InterfaceInfo> checkInterface(const InterfaceInfo& info) {
  if (info.version == QUOREL_INTERFACE_VERSION) return info;
  const std::string wanted = ", not " + std::to_string(QUOREL_INTERFACE_VERSION);
  if (info.version == 0) {
    return std::unexpected("the library serves no requests (it answered interface version 0" + wanted +
                           "): its start-up may have failed");
  }
  return std::unexpected("the library speaks interface version " + std::to_string(info.version) + wanted);
}

static std::string Text(uintptr_t address) {
  return address != 0 ? std::string(reinterpret_cast<const char*>(address)) : std::string();
}

// Copies the texts into strings, so they outlast the library's table; routine stays a bare address
// that is of use only while the library is loaded.
std::vector<FunctionInfo> readLibraryTable(const LibraryTable* table) {
  std::vector<FunctionInfo> functions;
  if (table == nullptr || table->entries == 0) return functions;
  auto* entries = reinterpret_cast<const FunctionEntry*>(table->entries);
  for (uint16_t i = 0; i < table->count; ++i) {
    const FunctionEntry& entry = entries[i];
    functions.push_back({Text(entry.name), entry.routine, entry.paramCount, Text(entry.paramTypes)});
  }
  return functions;
}

// The library writes its answer over the inputs, so the whole record is returned. When nothing
// answers, the caller gets its own inputs back.
ApiRequest Host::send(uint32_t command, uintptr_t value, uintptr_t extra, uintptr_t routine,
                      const ArgumentBlock& arguments) {
  ApiRequest request{};
  request.command = command;
  request.value = value;
  request.extra = extra;
  request.routine = routine;
  request.arguments = arguments;
  library_->send(request);
  return request;
}

static InterfaceInfo Interface(const ApiRequest& answer) {
  return {static_cast<uint32_t>(answer.extra), reinterpret_cast<const LibraryTable*>(answer.value)};
}

InterfaceInfo Host::initThread(Tables& tables, uintptr_t hostRoutine) {
  auto handles = reinterpret_cast<uintptr_t>(tables.handles());
  auto slots = reinterpret_cast<uintptr_t>(tables.slots());
  ApiRequest answer = send(QUOREL_INIT_THREAD, handles, slots, hostRoutine);
  // A library that serves nothing leaves the request as it was: the slot
  // table's address in extra is no version.
  if (answer.value == handles && answer.extra == slots) return {0, nullptr};
  return Interface(answer);
}

// Sends zeros in both fields, so an unanswered query already reads as version 0 with a null table
// and needs no check like initThread's.
InterfaceInfo Host::queryLibrary() { return Interface(send(QUOREL_QUERY_LIBRARY)); }

uint32_t Host::allocHandle(uint32_t size, uint16_t tag) {
  return static_cast<uint32_t>(send(QUOREL_ALLOC_HANDLE, size, tag).value);
}

void Host::freeHandle(uint32_t number) { send(QUOREL_FREE_HANDLE, number); }

void* Host::handleToPointer(uint32_t number) {
  return reinterpret_cast<void*>(send(QUOREL_HANDLE_TO_POINTER, number).value);
}

uint32_t Host::allocSlot(uint32_t value) { return static_cast<uint32_t>(send(QUOREL_ALLOC_SLOT, value).value); }

void Host::freeSlot(uint32_t number) { send(QUOREL_FREE_SLOT, number); }

uint32_t Host::getSlot(uint32_t number) { return static_cast<uint32_t>(send(QUOREL_GET_SLOT, number).value); }

void Host::callFunction(uintptr_t routine, const ArgumentBlock& arguments) {
  send(QUOREL_CALL_FUNCTION, 0, 0, routine, arguments);
}

void Host::callWithValues(uintptr_t routine, uintptr_t value, uintptr_t extra) {
  send(QUOREL_CALL_WITH_VALUES, value, extra, routine);
}

uintptr_t Host::callWithArguments(uintptr_t routine, uintptr_t value, const ArgumentBlock& arguments) {
  return send(QUOREL_CALL_WITH_ARGUMENTS, value, 0, routine, arguments).value;
}

Result<void> Host::callWithData(uintptr_t routine, std::span<const std::byte> data) {
  // A block holds a 2-byte tag before its data, so size plus 2 must still fit in 32 bits:
  // 4294967293 bytes is the largest size let through.
  if (data.size() > UINT32_MAX - 2) return std::unexpected("argument data too large");
  uint32_t number = allocHandle(static_cast<uint32_t>(data.size()));
  if (number == 0) return std::unexpected("the library could not allocate a handle for the argument");
  void* target = handleToPointer(number);
  if (target == nullptr) {
    freeHandle(number);
    return std::unexpected("the library did not resolve the argument's handle");
  }
  // An empty span may carry a null pointer, which memcpy must not be given.
  if (!data.empty()) std::memcpy(target, data.data(), data.size());
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, number);
  callFunction(routine, arguments);
  // The handle lives only for this one call, so the routine must not rely on the data afterwards.
  freeHandle(number);
  return {};
}

}  // namespace quorel
