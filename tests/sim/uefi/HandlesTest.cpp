// The handle database through the boot services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Only the addresses of these three ints matter: they serve as distinct interface pointers and are
// compared by identity.
int gInterfaceA = 0;
int gInterfaceB = 0;
int gInterfaceC = 0;

class ProtocolTest : public EnvTest {};

TEST_F(ProtocolTest, InstallMakesAHandleThatServicesFind) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  ASSERT_NE(Handle, nullptr);
  VOID* Found = nullptr;
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidA, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &gInterfaceA);
  EXPECT_EQ(BS->LocateProtocol(&kGuidA, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &gInterfaceA);
  // A GUID missing from a valid handle gives EFI_UNSUPPORTED from HandleProtocol, while
  // LocateProtocol gives EFI_NOT_FOUND and clears Found to nullptr.
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidB, &Found), EFI_UNSUPPORTED);
  EXPECT_EQ(BS->LocateProtocol(&kGuidB, nullptr, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(Found, nullptr);
}

TEST_F(ProtocolTest, SecondInstanceOfAGuidOnAHandleIsRefused) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  // A second instance of the same GUID on one handle is refused even with a different interface,
  // while a different GUID still joins that handle.
  EXPECT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceB),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidB, EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
}

TEST_F(ProtocolTest, LocateProtocolGivesTheFirstInstalled) {
  EFI_HANDLE First = nullptr;
  EFI_HANDLE Second = nullptr;
  ASSERT_EQ(BS->InstallProtocolInterface(&First, &kGuidB, EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  ASSERT_EQ(BS->InstallProtocolInterface(&Second, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  // First now also carries kGuidA, but that install came after Second's. LocateProtocol follows
  // the order in which the GUID was installed, not the order in which handles were made, so it
  // answers gInterfaceA.
  ASSERT_EQ(BS->InstallProtocolInterface(&First, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceC), EFI_SUCCESS);
  VOID* Found = nullptr;
  ASSERT_EQ(BS->LocateProtocol(&kGuidA, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &gInterfaceA);
}

TEST_F(ProtocolTest, UninstallingTheLastProtocolRemovesTheHandle) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  // Uninstall must name the interface that was installed; a different pointer gives EFI_NOT_FOUND
  // and changes nothing.
  EXPECT_EQ(BS->UninstallProtocolInterface(Handle, &kGuidA, &gInterfaceB), EFI_NOT_FOUND);
  ASSERT_EQ(BS->UninstallProtocolInterface(Handle, &kGuidA, &gInterfaceA), EFI_SUCCESS);
  VOID* Found = nullptr;
  // With its last protocol gone the handle no longer exists, so both a lookup and an install onto
  // the stale value are refused with EFI_INVALID_PARAMETER.
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidA, &Found), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA),
            EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolTest, ReinstallSwapsTheInterface) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  // Reinstall first checks that the old interface matches; a wrong one gives EFI_NOT_FOUND and
  // leaves gInterfaceA in place.
  EXPECT_EQ(BS->ReinstallProtocolInterface(Handle, &kGuidA, &gInterfaceB, &gInterfaceC), EFI_NOT_FOUND);
  ASSERT_EQ(BS->ReinstallProtocolInterface(Handle, &kGuidA, &gInterfaceA, &gInterfaceB), EFI_SUCCESS);
  VOID* Found = nullptr;
  ASSERT_EQ(BS->HandleProtocol(Handle, &kGuidA, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &gInterfaceB);
}

class LocateHandleTest : public EnvTest {
 protected:
  void SetUp() override {
    // Each pass installs onto a null handle, so H1 and H2 are two new handles, made in that order.
    for (EFI_HANDLE* Handle : {&H1, &H2}) {
      ASSERT_EQ(BS->InstallProtocolInterface(Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
    }
  }
  EFI_HANDLE H1 = nullptr;
  EFI_HANDLE H2 = nullptr;
};

TEST_F(LocateHandleTest, ByProtocolReportsTheSizeNeededThenTheHandlesInOrder) {
  // Size starts with room for one handle while two match. The first call returns
  // EFI_BUFFER_TOO_SMALL, sets Size to two handles and writes nothing, so the second call with
  // that Size succeeds.
  UINTN Size = sizeof(EFI_HANDLE);
  EFI_HANDLE Buffer[4] = {};
  ASSERT_EQ(BS->LocateHandle(ByProtocol, &kGuidA, nullptr, &Size, Buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(Buffer[0], nullptr);
  ASSERT_EQ(BS->LocateHandle(ByProtocol, &kGuidA, nullptr, &Size, Buffer), EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], H1);
  EXPECT_EQ(Buffer[1], H2);
  // No handle carries kGuidB, so the search fails before anything is written.
  EXPECT_EQ(BS->LocateHandle(ByProtocol, &kGuidB, nullptr, &Size, Buffer), EFI_NOT_FOUND);
}

TEST_F(LocateHandleTest, AllHandlesIncludesTheFirmwareOwn) {
  UINTN Size = 0;
  // A zero Size with a null buffer asks only for the size needed.
  ASSERT_EQ(BS->LocateHandle(AllHandles, nullptr, nullptr, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<EFI_HANDLE> All(Size / sizeof(EFI_HANDLE));
  ASSERT_EQ(BS->LocateHandle(AllHandles, nullptr, nullptr, &Size, All.data()), EFI_SUCCESS);
  EXPECT_GT(All.size(), 2u);
  // Handles come back in creation order: the firmware's own handles first, with the two made in
  // SetUp last.
  EXPECT_EQ(All[All.size() - 2], H1);
  EXPECT_EQ(All.back(), H2);
  EXPECT_NE(std::find(All.begin(), All.end(), ST->ConsoleOutHandle), All.end());
}

TEST_F(LocateHandleTest, BufferComesFromPoolForTheCallerToFree) {
  UINTN Count = 0;
  EFI_HANDLE* Buffer = nullptr;
  ASSERT_EQ(BS->LocateHandleBuffer(ByProtocol, &kGuidA, nullptr, &Count, &Buffer), EFI_SUCCESS);
  ASSERT_EQ(Count, 2u);
  EXPECT_EQ(Buffer[0], H1);
  EXPECT_EQ(Buffer[1], H2);
  // LocateHandleBuffer allocates the array from pool, and the caller releases it with FreePool.
  // When nothing matches, Count is set to 0.
  EXPECT_TRUE(Env.Memory().IsPool(Buffer));
  EXPECT_EQ(BS->FreePool(Buffer), EFI_SUCCESS);
  EXPECT_EQ(BS->LocateHandleBuffer(ByProtocol, &kGuidC, nullptr, &Count, &Buffer), EFI_NOT_FOUND);
  EXPECT_EQ(Count, 0u);
}

TEST_F(LocateHandleTest, ProtocolsPerHandleListsInstallOrder) {
  ASSERT_EQ(BS->InstallProtocolInterface(&H1, &kGuidC, EFI_NATIVE_INTERFACE, &gInterfaceC), EFI_SUCCESS);
  EFI_GUID** Guids = nullptr;
  UINTN Count = 0;
  // The GUID pointer array also comes from pool and lists GUIDs in install order: kGuidA from
  // SetUp, then kGuidC.
  ASSERT_EQ(BS->ProtocolsPerHandle(H1, &Guids, &Count), EFI_SUCCESS);
  ASSERT_EQ(Count, 2u);
  EXPECT_EQ(std::memcmp(Guids[0], &kGuidA, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(std::memcmp(Guids[1], &kGuidC, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(BS->FreePool(Guids), EFI_SUCCESS);
}

class MultipleInterfacesTest : public EnvTest {};

TEST_F(MultipleInterfacesTest, InstallsEveryPairOnOneNewHandle) {
  EFI_HANDLE Handle = nullptr;
  // The arguments are GUID and interface pairs ending at nullptr. A null Handle means one new
  // handle receives every pair.
  ASSERT_EQ(BS->InstallMultipleProtocolInterfaces(&Handle, &kGuidA, &gInterfaceA, &kGuidB, &gInterfaceB, nullptr),
            EFI_SUCCESS);
  VOID* Found = nullptr;
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidA, &Found), EFI_SUCCESS);
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidB, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &gInterfaceB);
}

TEST_F(MultipleInterfacesTest, OneBadPairInstallsNothing) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidB, EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  // kGuidB is already on Handle, so the second pair fails, and kGuidA from the first pair must not
  // remain installed.
  EXPECT_EQ(BS->InstallMultipleProtocolInterfaces(&Handle, &kGuidA, &gInterfaceA, &kGuidB, &gInterfaceC, nullptr),
            EFI_INVALID_PARAMETER);
  VOID* Found = nullptr;
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidA, &Found), EFI_UNSUPPORTED);
  EFI_HANDLE Fresh = nullptr;
  // Repeating one GUID within a single call is also refused: no handle is made, and kGuidC is
  // found nowhere.
  EXPECT_EQ(BS->InstallMultipleProtocolInterfaces(&Fresh, &kGuidC, &gInterfaceC, &kGuidC, &gInterfaceC, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Fresh, nullptr);
  EXPECT_EQ(BS->LocateProtocol(&kGuidC, nullptr, &Found), EFI_NOT_FOUND);
}

TEST_F(MultipleInterfacesTest, ADevicePathAlreadyOnAnotherHandleIsRefused) {
  // One PCI node (type, subtype, 2-byte length 6, function 0, device 0x1F) followed by a 4-byte
  // end node.
  const UINT8 Path[] = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, 0x1F, END_DEVICE_PATH_TYPE,
                        END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  // Copy holds the same bytes at another address, so the refusal below shows that paths are
  // matched by content, not by pointer.
  std::vector<UINT8> Copy(std::begin(Path), std::end(Path));
  EFI_HANDLE First = nullptr;
  EFI_HANDLE Second = nullptr;
  ASSERT_EQ(BS->InstallMultipleProtocolInterfaces(&First, &gEfiDevicePathProtocolGuid, Path, nullptr), EFI_SUCCESS);
  // The whole call is refused with EFI_ALREADY_STARTED, and Second stays nullptr.
  EXPECT_EQ(BS->InstallMultipleProtocolInterfaces(&Second, &gEfiDevicePathProtocolGuid, Copy.data(), &kGuidA,
                                                  &gInterfaceA, nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(Second, nullptr);
}

TEST_F(MultipleInterfacesTest, UninstallIsAllOrNothing) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(BS->InstallMultipleProtocolInterfaces(&Handle, &kGuidA, &gInterfaceA, &kGuidB, &gInterfaceB, nullptr),
            EFI_SUCCESS);
  // The kGuidB pair names the wrong interface, so the whole call fails and kGuidA stays on the
  // handle.
  EXPECT_EQ(BS->UninstallMultipleProtocolInterfaces(Handle, &kGuidA, &gInterfaceA, &kGuidB, &gInterfaceC, nullptr),
            EFI_INVALID_PARAMETER);
  VOID* Found = nullptr;
  EXPECT_EQ(BS->HandleProtocol(Handle, &kGuidA, &Found), EFI_SUCCESS);
  ASSERT_EQ(BS->UninstallMultipleProtocolInterfaces(Handle, &kGuidA, &gInterfaceA, &kGuidB, &gInterfaceB, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(BS->LocateProtocol(&kGuidA, nullptr, &Found), EFI_NOT_FOUND);
}

class OpenProtocolTest : public EnvTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(BS->InstallProtocolInterface(&Handle, &kGuidA, EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  }
  EFI_HANDLE Handle = nullptr;
  // Member initializers run after the EnvTest base is built, so Env is ready here; the shell image
  // serves as the opening agent.
  EFI_HANDLE Agent = Env.ShellImageHandle();
};

TEST_F(OpenProtocolTest, GetProtocolIsRecordedAndClosed) {
  VOID* Found = nullptr;
  ASSERT_EQ(BS->OpenProtocol(Handle, &kGuidA, &Found, Agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  // Two identical opens by one agent form a single entry whose OpenCount is 2.
  ASSERT_EQ(BS->OpenProtocol(Handle, &kGuidA, &Found, Agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL), EFI_SUCCESS);
  EXPECT_EQ(Found, &gInterfaceA);
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* Entries = nullptr;
  UINTN Count = 0;
  ASSERT_EQ(BS->OpenProtocolInformation(Handle, &kGuidA, &Entries, &Count), EFI_SUCCESS);
  ASSERT_EQ(Count, 1u);
  EXPECT_EQ(Entries[0].AgentHandle, Agent);
  EXPECT_EQ(Entries[0].Attributes, static_cast<UINT32>(EFI_OPEN_PROTOCOL_GET_PROTOCOL));
  EXPECT_EQ(Entries[0].OpenCount, 2u);
  // The information array comes from pool and is returned to it here.
  BS->FreePool(Entries);
  EXPECT_EQ(BS->CloseProtocol(Handle, &kGuidA, Agent, nullptr), EFI_SUCCESS);
  // One CloseProtocol removes the entry despite its OpenCount of 2, so a second close finds
  // nothing.
  EXPECT_EQ(BS->CloseProtocol(Handle, &kGuidA, Agent, nullptr), EFI_NOT_FOUND);
}

TEST_F(OpenProtocolTest, TestProtocolAnswersWithoutAnInterface) {
  // TEST_PROTOCOL needs no Interface out-pointer; only the status reports presence.
  EXPECT_EQ(BS->OpenProtocol(Handle, &kGuidA, nullptr, Agent, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL), EFI_SUCCESS);
  EXPECT_EQ(BS->OpenProtocol(Handle, &kGuidB, nullptr, Agent, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
            EFI_UNSUPPORTED);
  VOID* Found = &gInterfaceC;
  // Found is preset to a non-null value to show that a failed BY_HANDLE_PROTOCOL open clears it to
  // nullptr.
  EXPECT_EQ(BS->OpenProtocol(Handle, &kGuidB, &Found, Agent, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL),
            EFI_UNSUPPORTED);
  EXPECT_EQ(Found, nullptr);
}

TEST_F(OpenProtocolTest, DriverModelOpensAbort) {
  VOID* Found = nullptr;
  // EXPECT_DEATH runs the call in a child process, and stderr must match the regex.
  EXPECT_DEATH(BS->OpenProtocol(Handle, &kGuidA, &Found, Agent, Handle, EFI_OPEN_PROTOCOL_BY_DRIVER),
               "OpenProtocol BY_DRIVER.*not implemented");
}

class DevicePathTest : public EnvTest {};

TEST_F(DevicePathTest, LocateDevicePathFindsTheLongestPrefixAndLeavesTheRest) {
  // PciRoot(0x7): the environment's own root bridge is PciRoot(0x0).
  const UINT8 Root[] = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 7, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  const UINT8 Disk[] = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 7, 0, 0, 0,
                        HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, 0x1F, 0x7F, 0xFF, 4, 0};
  // File is Disk's two nodes plus an 8-byte file-path node holding 'A' and a terminator as CHAR16,
  // then the end node.
  const UINT8 File[] = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 7, 0, 0, 0,
                        HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, 0x1F,
                        MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 8, 0, 'A', 0, 0, 0, 0x7F, 0xFF, 4, 0};
  EFI_HANDLE RootHandle = nullptr;
  EFI_HANDLE DiskHandle = nullptr;
  ASSERT_EQ(BS->InstallMultipleProtocolInterfaces(&RootHandle, &gEfiDevicePathProtocolGuid, Root, &kGuidA,
                                                  &gInterfaceA, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(BS->InstallMultipleProtocolInterfaces(&DiskHandle, &gEfiDevicePathProtocolGuid, Disk, &kGuidA,
                                                  &gInterfaceB, nullptr),
            EFI_SUCCESS);
  auto* Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(const_cast<UINT8*>(File));
  EFI_HANDLE Device = nullptr;
  // Among the handles with kGuidA, Disk's path is the longest prefix of File. Path is moved past
  // the 18 matched bytes (12 ACPI + 6 PCI) to the file node.
  ASSERT_EQ(BS->LocateDevicePath(&kGuidA, &Path, &Device), EFI_SUCCESS);
  EXPECT_EQ(Device, DiskHandle);
  EXPECT_EQ(reinterpret_cast<const UINT8*>(Path), File + 18);
  Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(const_cast<UINT8*>(File));
  // No handle carries kGuidB, so nothing can match.
  EXPECT_EQ(BS->LocateDevicePath(&kGuidB, &Path, &Device), EFI_NOT_FOUND);
}

class ConfigurationTableTest : public EnvTest {};

TEST_F(ConfigurationTableTest, AddReplaceAndRemove) {
  const UINTN Before = ST->NumberOfTableEntries;
  // A new GUID is appended at the end, so it lands at index Before. Installing the same GUID again
  // replaces the table in place, nullptr removes it, and removing an absent GUID gives
  // EFI_NOT_FOUND.
  ASSERT_EQ(BS->InstallConfigurationTable(&kGuidA, &gInterfaceA), EFI_SUCCESS);
  ASSERT_EQ(ST->NumberOfTableEntries, Before + 1);
  EXPECT_EQ(ST->ConfigurationTable[Before].VendorTable, &gInterfaceA);
  ASSERT_EQ(BS->InstallConfigurationTable(&kGuidA, &gInterfaceB), EFI_SUCCESS);
  EXPECT_EQ(ST->NumberOfTableEntries, Before + 1);
  EXPECT_EQ(ST->ConfigurationTable[Before].VendorTable, &gInterfaceB);
  ASSERT_EQ(BS->InstallConfigurationTable(&kGuidA, nullptr), EFI_SUCCESS);
  EXPECT_EQ(ST->NumberOfTableEntries, Before);
  EXPECT_EQ(BS->InstallConfigurationTable(&kGuidA, nullptr), EFI_NOT_FOUND);
}

}  // namespace
