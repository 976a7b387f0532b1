// updengine loaded and started by a host in the host UEFI environment: its
// protocols, the named functions, the payload slots and the setters.
#include <gtest/gtest.h>

#include <cstring>

#include "base/UefiGlobals.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/HostValues.h"
#include "driver/core/NamedFunctionProtocol.h"
#include "driver/core/Payloads.h"
#include "driver/flows/Flows.h"
#include "sim/uefi/Environment.h"
#include "tests/support/ProductImages.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

namespace {

using fixture::Bytes;

// What the engine left installed on its own handle when its entry point
// returned, before the firmware dropped the image.
struct LeftBehind {
  // Set from a HandleProtocol lookup on the engine's own image handle, made right after its entry
  // point returned; true means the named-function protocol was still installed there.
  bool NamedFunctions = false;
  bool ComponentName = false;
};
// Written only by EntryThenLook and reset in SetUp, so a test that never starts an engine sees
// both flags false.
LeftBehind gLeft;

// Serves as the engine image's entry point: it runs the real entry point, records which of the two
// protocols remain on the image handle, and returns the real status unchanged so StartImage
// reports it. The lookup has to happen here because after a failed start the firmware drops the
// image, and the test can no longer check its handle.
EFI_STATUS EFIAPI EntryThenLook(EFI_HANDLE Image, EFI_SYSTEM_TABLE* St) {
  EFI_STATUS status = UpdEngineEntry(Image, St);
  VOID* iface = nullptr;
  gLeft.NamedFunctions = St->BootServices->HandleProtocol(Image, &gNamedFunctionProtocolGuid, &iface) == EFI_SUCCESS;
  gLeft.ComponentName = St->BootServices->HandleProtocol(Image, &gEfiComponentNameProtocolGuid, &iface) == EFI_SUCCESS;
  return status;
}

// Each payload has its own fill byte, so a slot holding the wrong payload shows up in a length or
// memcmp check; kIni is a one-section INI text.
const Bytes kBios(4096, 0xB1);
const Bytes kIni = {'[', 'U', 'I', ']', '\r', '\n'};
const Bytes kEc(64, 0xEC);
const Bytes kMe(48, 0x3E);

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    gLeft = LeftBehind{};
    // Routes every engine image loaded in this test through EntryThenLook, so it has to run before
    // any call to Start.
    testsupport::RegisterProductKinds(Env, EntryThenLook);
    // The test stands for a shell application: its library globals are set
    // as that application's entry point would set them.
    UefiLibInitialize(Env.ShellImageHandle(), Env.SystemTable());
  }

  // Loads and starts the engine as a host does; returns StartImage's status.
  EFI_STATUS Start(const Bytes& Engine, EFI_HANDLE* Handle = nullptr) {
    EFI_HANDLE image = nullptr;
    // LoadImage takes a mutable source buffer while Engine is const, so the image is copied first.
    Bytes copy = Engine;
    EFI_STATUS status = Env.BootServices()->LoadImage(FALSE, Env.ShellImageHandle(), nullptr, copy.data(),
                                                      copy.size(), &image);
    // A load failure returns before StartImage, and Handle is then left untouched.
    if (EFI_ERROR(status)) {
      return status;
    }
    if (Handle != nullptr) {
      *Handle = image;
    }
    return Env.BootServices()->StartImage(image, nullptr, nullptr);
  }

  NAMED_FUNCTION_PROTOCOL* Functions() {
    NAMED_FUNCTION_PROTOCOL* functions = nullptr;
    // Lookup failure leaves functions null, so a caller gets nullptr when no handle carries the
    // protocol, as after a failed start.
    Env.BootServices()->LocateProtocol(&gNamedFunctionProtocolGuid, nullptr, (VOID**)&functions);
    return functions;
  }

  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& Protocol) {
    UINTN count = 0;
    EFI_HANDLE* buffer = nullptr;
    std::vector<EFI_HANDLE> handles;
    // When no handle carries the protocol the lookup fails and the result is empty; on success the
    // handles are copied out and the pool buffer is freed, so nothing is held per call.
    if (Env.BootServices()->LocateHandleBuffer(ByProtocol, &Protocol, nullptr, &count, &buffer) == EFI_SUCCESS) {
      handles.assign(buffer, buffer + count);
      Env.BootServices()->FreePool(buffer);
    }
    return handles;
  }

  // An engine with containers in exactly this order.
  static Bytes EngineWith(const std::vector<parcelor::Payload>& Payloads) {
    // A fresh copy of the built engine is read on every call, so containers from one test never
    // carry into another; if appending fails the test is marked failed and goes on with whatever
    // the image then holds.
    Bytes engine = testsupport::ReadProductImage("updengine.efi");
    std::string error;
    EXPECT_TRUE(parcelor::AppendContainers(engine, Payloads, &error)) << error;
    return engine;
  }

  hostenv::Environment Env;
};

TEST_F(EngineTest, GetFunctionIgnoresAsciiCaseOnly) {
  ASSERT_EQ(Start(EngineWith({{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}})), EFI_SUCCESS);
  NAMED_FUNCTION_PROTOCOL* functions = Functions();
  ASSERT_NE(functions, nullptr);
  struct Case {
    const char16_t* Name;
    VOID* Expected;
  };
  // Differently cased spellings of one name must return the same function address, and every
  // listed name is found without anything written to the screen.
  const Case found[] = {
      {u"UefvEdizaMain", (VOID*)&UefvEdizaMain},   {u"uefvedizamain", (VOID*)&UefvEdizaMain},
      {u"UEFVEDIZAMAIN", (VOID*)&UefvEdizaMain},   {u"EndProgram", (VOID*)&EndProgram},
      {u"shellflashmain", (VOID*)&ShellFlashMain}, {u"SETCURRENTDIRECTORY", (VOID*)&SetCurrentDirectory},
      {u"setcommandlineargument", (VOID*)&SetCommandLineArgument},
      {u"SetImageHandle", (VOID*)&SetImageHandle}, {u"setshellexecutecallback", (VOID*)&SetShellExecuteCallback},
  };
  for (const Case& c : found) {
    EXPECT_EQ(functions->GetFunction(c.Name), c.Expected);
  }
  EXPECT_EQ(Env.Screen().PlainTranscript(), "");

  // A prefix or a longer name is not found: a warning, then a key wait.
  for (const char16_t* name : {u"UefvEdizaMai", u"UefvEdizaMainX"}) {
    // A space is queued before each miss so the key wait after the warning has a key to consume.
    Env.Keys().QueueText(u" ");
    EXPECT_EQ(functions->GetFunction(name), nullptr);
  }
  EXPECT_EQ(Env.Screen().PlainTranscript(),
            " Engineering Warning:\n [UefvEdizaMai] founction not found.\n"
            " Engineering Warning:\n [UefvEdizaMainX] founction not found.\n");
}

TEST_F(EngineTest, SecondCopyKeepsTheFirstCopysProtocol) {
  const Bytes engine = EngineWith({{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}});
  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(Start(engine, &first), EFI_SUCCESS);
  ASSERT_EQ(Start(engine, &second), EFI_SUCCESS);
  // Both copies load from the same bytes; only the first installs the named-function protocol,
  // while each installs its own component-name protocol on its own handle.
  EXPECT_EQ(HandlesWith(gNamedFunctionProtocolGuid), std::vector<EFI_HANDLE>{first});
  EXPECT_EQ(HandlesWith(gEfiComponentNameProtocolGuid), (std::vector<EFI_HANDLE>{first, second}));

  // Unloading removes what each copy installed.
  EXPECT_EQ(Env.BootServices()->UnloadImage(second), EFI_SUCCESS);
  // Unloading the second copy leaves the first copy's named-function protocol in place.
  EXPECT_EQ(HandlesWith(gNamedFunctionProtocolGuid), std::vector<EFI_HANDLE>{first});
  EXPECT_EQ(Env.BootServices()->UnloadImage(first), EFI_SUCCESS);
  // After the first copy is unloaded neither protocol is left on any handle.
  EXPECT_TRUE(HandlesWith(gNamedFunctionProtocolGuid).empty());
  EXPECT_TRUE(HandlesWith(gEfiComponentNameProtocolGuid).empty());
}

TEST_F(EngineTest, ComponentNameIsTheVersion) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Start(EngineWith({{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}}), &image),
            EFI_SUCCESS);
  EFI_COMPONENT_NAME_PROTOCOL* name = nullptr;
  ASSERT_EQ(Env.BootServices()->HandleProtocol(image, &gEfiComponentNameProtocolGuid, (VOID**)&name), EFI_SUCCESS);
  CHAR16* text = nullptr;
  // Only the language code eng is answered, with the version text; any other language and every
  // controller name request give EFI_UNSUPPORTED.
  ASSERT_EQ(name->GetDriverName(name, "eng", &text), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"1.00.42.00");
  EXPECT_EQ(name->GetDriverName(name, "fra", &text), EFI_UNSUPPORTED);
  EXPECT_EQ(name->GetControllerName(name, nullptr, nullptr, "eng", &text), EFI_UNSUPPORTED);
  EXPECT_STREQ(name->SupportedLanguages, "eng");
}

TEST_F(EngineTest, OnlyBiosAndIniLeaveTheOptionalSlotsEmpty) {
  ASSERT_EQ(Start(EngineWith({{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}})), EFI_SUCCESS);
  // The BIOS slot's length equals the 4096-byte payload, and the INI slot's data matches kIni byte
  // for byte.
  EXPECT_EQ(PayloadLength(PayloadSlotBiosImage), kBios.size());
  EXPECT_EQ(std::memcmp(PayloadData(PayloadSlotIniImage), kIni.data(), kIni.size()), 0);
  for (PAYLOAD_SLOT slot : {PayloadSlotEcImage, PayloadSlotMeImage, PayloadSlotOemId, PayloadSlotPfatHeader,
                            PayloadSlotPfatCertificate}) {
    EXPECT_EQ(PayloadLength(slot), 0u);
    // An empty slot still points at a container whose first 16 bytes are all spaces.
    EXPECT_EQ(std::string((const char*)PayloadContainer(slot), 16), std::string(16, ' '));
  }
  EXPECT_FALSE(IsEcImagePresent());
  EXPECT_FALSE(IsMeImagePresent());
  EXPECT_FALSE(IsNativeMeOnly());
  EXPECT_FALSE(IsPfatImagePresent());
}

// One container layout, in order, and the three presence flags expected after the engine starts
// with it.
struct SlotCase {
  const char* Name;
  std::vector<parcelor::Payload> Containers;
  bool EcPresent;
  bool MePresent;
  bool NativeMeOnly;
};

class PayloadScan : public EngineTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(PayloadScan, FindsWhatTheScanReaches) {
  ASSERT_EQ(Start(EngineWith(GetParam().Containers)), EFI_SUCCESS);
  EXPECT_EQ(IsEcImagePresent(), GetParam().EcPresent);
  EXPECT_EQ(IsMeImagePresent(), GetParam().MePresent);
  EXPECT_EQ(IsNativeMeOnly(), GetParam().NativeMeOnly);
}

// A zero-length BIOS payload, used for the native-ME-only case.
const Bytes kEmpty;
// BIOS data that holds an EC tag with plausible lengths after it.
const Bytes kBiosHoldingTag = [] {
  Bytes b(256, 0xFF);
  const std::string tag = parcelor::kEcImageTag;
  std::copy(tag.begin(), tag.end(), b.begin() + 64);
  b[80] = 8;
  b[84] = 8;
  return b;
}();

// With BIOS, INI, ME, EC in that order both EC and ME are found; with BIOS, EC, INI, ME only ME is
// lost. An empty BIOS with INI and ME sets native-ME-only. The lambda turns each case's Name into
// the test name.
INSTANTIATE_TEST_SUITE_P(
    Engine, PayloadScan,
    testing::Values(
        SlotCase{"MeBeforeTheLastOfTheTrio",
                 {{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}, {parcelor::kMeImageTag, &kMe},
                  {parcelor::kEcImageTag, &kEc}},
                 true, true, false},
        SlotCase{"MeAfterTheTrioIsNotFound",
                 {{parcelor::kBiosImageTag, &kBios}, {parcelor::kEcImageTag, &kEc}, {parcelor::kIniImageTag, &kIni},
                  {parcelor::kMeImageTag, &kMe}},
                 true, false, false},
        SlotCase{"NativeMeOnly",
                 {{parcelor::kBiosImageTag, &kEmpty}, {parcelor::kIniImageTag, &kIni}, {parcelor::kMeImageTag, &kMe}},
                 false, true, true},
        SlotCase{"TagInsideDataIsSkipped",
                 {{parcelor::kBiosImageTag, &kBiosHoldingTag}, {parcelor::kIniImageTag, &kIni}}, false, false,
                 false}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.Name; });

TEST_F(EngineTest, ContainerReachingPastTheImageIsRefusedAndNothingIsLeftInstalled) {
  Bytes engine = EngineWith({{parcelor::kBiosImageTag, &kBios}, {parcelor::kIniImageTag, &kIni}});
  parcelor::ContainerScan scan = parcelor::ScanContainers(engine.data(), engine.size());
  const size_t ini = parcelor::FindContainer(scan, parcelor::kIniImageTag)->Offset;
  // The 32-bit value 0x40000000 is written 20 bytes into the INI container's header, so that
  // container claims to reach far past the end of the image.
  const UINT32 huge = 0x40000000;
  std::memcpy(&engine[ini + 20], &huge, sizeof(huge));

  // The start fails with EFI_UNSUPPORTED and writes a single line to the screen.
  EXPECT_EQ(Start(engine), EFI_UNSUPPORTED);
  EXPECT_EQ(Env.Screen().PlainTranscript(), "Driver Initial Module Variable failed\n");
  // Firmware drops the failed image but not the interfaces on its handle:
  // the entry point must have withdrawn them itself.
  EXPECT_FALSE(gLeft.NamedFunctions);
  EXPECT_FALSE(gLeft.ComponentName);
  // The named-function protocol is not found on any other handle afterward either.
  EXPECT_TRUE(HandlesWith(gNamedFunctionProtocolGuid).empty());
}

TEST_F(EngineTest, MissingIniFailsTheStart) {
  // An engine with a BIOS container but no INI container fails to start the same way a broken
  // container does.
  EXPECT_EQ(Start(EngineWith({{parcelor::kBiosImageTag, &kBios}})), EFI_UNSUPPORTED);
  EXPECT_EQ(Env.Screen().PlainTranscript(), "Driver Initial Module Variable failed\n");
}

TEST(SetCurrentDirectory, KeepsThePathAfterTheVolumeName) {
  struct Case {
    const char16_t* Argument;
    const char16_t* Stored;
  };
  // Text after the first colon is kept, given a leading dot and a trailing backslash:
  // fs0:\EFI\Tools becomes .\EFI\Tools\, a bare fs1: becomes .\, a later colon stays in the path,
  // and an argument without a colon is stored as given.
  const Case cases[] = {
      {u"fs0:\\EFI\\Tools", u".\\EFI\\Tools\\"},
      {u"fs1:", u".\\"},
      {u"Tools", u"Tools"},
      {u"fs0:\\a:b", u".\\a:b\\"},
  };
  for (const Case& c : cases) {
    std::u16string argument = c.Argument;
    SetCurrentDirectory(argument.data());
    EXPECT_EQ(std::u16string(gHostValues.CurrentDirectory), c.Stored);
  }
  // A text that does not fit leaves the last value.
  std::u16string tooLong(300, u'a');
  // A 300-character argument is refused, and the value stored by the last case stays.
  SetCurrentDirectory(tooLong.data());
  EXPECT_EQ(std::u16string(gHostValues.CurrentDirectory), u".\\a:b\\");
  // At 131 characters this argument is shorter than the refused one, so it checks that the length
  // of the built path is tested as well, not only the length of the argument.
  std::u16string resultTooLong = u"fs0:" + std::u16string(127, u'b');
  SetCurrentDirectory(resultTooLong.data());
  EXPECT_EQ(std::u16string(gHostValues.CurrentDirectory), u".\\a:b\\");
}

}  // namespace
