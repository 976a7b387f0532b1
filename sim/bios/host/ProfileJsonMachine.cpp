/*
 * Turns the optional "machine" member of a JSON profile into hostenv::MachineFacts: PCI register
 * values, I/O port values and memory contents. ReadMachine resets the facts and checks the
 * member's keys. It then reads each list through EachFact, which bounds the list's length and
 * checks each entry's keys before a per-kind lambda converts and range-checks the members. Every
 * check goes through Fail with the key's path, so the first wrong value ends the read.
 */
#include "sim/bios/host/ProfileJsonMachine.h"

#include "sim/bios/host/JsonFields.h"
#include "sim/uefi/Arena.h"

namespace simbios {
namespace {

// Upper bound on the entries of each of the pci, ports and memory lists.
const size_t kMaxFacts = 64;
// Longest memory fact in bytes; HexBytes allows twice this many hex digits.
const size_t kMaxMemoryBytes = 4096;
// The RTC's index and data ports belong to the environment's clock.
const uint64_t kRtcIndexPort = 0x70;
const uint64_t kRtcDataPort = 0x71;

// Calls Read with each object of the list Key in machine (none when the
// list is absent) and its path; the objects have no members besides Known.
template <typename ReadFact>
void EachFact(const json& machine, const char* key, const std::vector<const char*>& known, ReadFact read) {
  const json* list = Find(machine, key);
  if (list == nullptr) {
    return;
  }
  const std::string listKey = Child("machine", key);
  // Checks that the list is an array of at most kMaxFacts items before any item is read.
  Array(*list, listKey, kMaxFacts);
  for (size_t i = 0; i < list->size(); i++) {
    const std::string path = Item(listKey, i);
    // Object checks that the item is an object whose keys are all in known before read sees it.
    read(Object((*list)[i], path, known), path);
  }
}

// Reads the required member key of item as a number bounded by max, with errors naming path's key.
uint64_t Member(const json& item, const std::string& path, const char* key, uint64_t max) {
  return Number(Require(item, path, key), Child(path, key), max);
}

void ReadPci(const json& machine, std::vector<hostenv::PciRegisterFact>* facts) {
  const std::vector<const char*> known = {"bus", "device", "function", "offset", "value"};
  EachFact(machine, "pci", known, [&](const json& item, const std::string& path) {
    hostenv::PciRegisterFact fact{};
    // The bounds follow PCI configuration addressing: 256 buses, 32 devices, 8 functions, and
    // dword offsets up to 0xFC in the 256-byte space. After its bound each cast keeps every bit.
    fact.Bus = UINT8(Member(item, path, "bus", 0xFF));
    fact.Device = UINT8(Member(item, path, "device", 31));
    fact.Function = UINT8(Member(item, path, "function", 7));
    fact.Offset = UINT8(Member(item, path, "offset", 0xFC));
    // Register facts are whole dwords, so the offset must be dword-aligned: 0x10 passes, 0x12
    // fails.
    if (fact.Offset % 4 != 0) {
      Fail(Child(path, "offset"), "not a multiple of 4");
    }
    fact.Value = UINT32(Member(item, path, "value", UINT32_MAX));
    facts->push_back(fact);
  });
}

void ReadPorts(const json& machine, std::vector<hostenv::PortFact>* facts) {
  EachFact(machine, "ports", {"port", "value"}, [&](const json& item, const std::string& path) {
    const uint64_t port = Member(item, path, "port", 0xFFFF);
    // The RTC ports belong to the environment's clock, so a profile may not fix their values.
    if (port == kRtcIndexPort || port == kRtcDataPort) {
      Fail(Child(path, "port"), "the RTC's port");
    }
    facts->push_back(hostenv::PortFact{UINT16(port), UINT32(Member(item, path, "value", UINT32_MAX))});
  });
}

// Decodes a string of hex digit pairs into bytes, e.g. "0aFF" gives {0x0A, 0xFF}. An empty,
// odd-length, over-long or non-hex string fails at key.
std::vector<UINT8> HexBytes(const json& value, const std::string& key) {
  if (!value.is_string()) {
    Fail(key, "must be a string of hex digits");
  }
  const std::string text = value.get<std::string>();
  if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * kMaxMemoryBytes ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    Fail(key, "must be 1 to 4096 bytes as pairs of hex digits");
  }
  std::vector<UINT8> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    // Every character was checked as a hex digit above, so each pair parses fully to 0..255.
    bytes.push_back(UINT8(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

void ReadMemory(const json& machine, std::vector<hostenv::MemoryFact>* facts) {
  EachFact(machine, "memory", {"address", "bytes"}, [&](const json& item, const std::string& path) {
    hostenv::MemoryFact fact;
    fact.Address = Member(item, path, "address", UINT32_MAX);
    fact.Bytes = HexBytes(Require(item, path, "bytes"), Child(path, "bytes"));
    // Address is at most UINT32_MAX and the size at most 4096, so end, one past the last byte,
    // cannot overflow.
    const uint64_t end = fact.Address + fact.Bytes.size();
    // A range may end exactly at 4 GiB: address 0xFFFFF000 with 4096 bytes gives end 0x100000000
    // and passes.
    if (end > uint64_t(UINT32_MAX) + 1) {
      Fail(Child(path, "bytes"), "pass the 4 GiB line");
    }
    // Both conditions together mean the range shares at least one byte with [kArenaBase,
    // kArenaEnd).
    if (fact.Address < hostenv::kArenaEnd && end > hostenv::kArenaBase) {
      Fail(Child(path, "address"), "the host environment's allocations use 0x4000000-0xFFFFFFF");
    }
    facts->push_back(fact);
  });
}

}  // namespace

void ReadMachine(const json& root, hostenv::MachineFacts* facts) {
  *facts = hostenv::MachineFacts{};
  const json* machine = OptionalObject(root, "", "machine", {"pci", "ports", "memory"});
  // An absent machine member leaves the facts as just reset.
  if (machine == nullptr) {
    return;
  }
  ReadPci(*machine, &facts->Pci);
  ReadPorts(*machine, &facts->Ports);
  ReadMemory(*machine, &facts->Memory);
}

}  // namespace simbios
