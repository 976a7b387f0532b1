// updsim's command line:
//   updsim launch --profile P --rom ROM.bin [--out-rom OUT.bin]
//          [--volume DIR[,usb|sata|emmc|hdd]]... [--keys TEXT]
//          [--report REPORT.json] [--capsule-cert CERT.pem] [--no-reboot]
//          [--map MAP.svg] PACKAGE.efi
//   updsim shell  (the same options) [--cwd PATH] PACKAGE.efi [-- ARGS...]
// and for either the rehearsal options (RehearsalOptions.h):
//   [--fault SUB[@N][xR]=STATUS]... [--verify-fault ADDRESS[xR]]...
//   [--power-cut CALL|BLOCK] [--var GUID:NAME=FILE[,ATTR]]... [--dump-vars DIR]
//   [--report-bytes]
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/uefi/fs/DevicePaths.h"
#include "tools/updsim/RehearsalOptions.h"
#include "uefi/Protocol/SimpleTextIn.h"

namespace updsim {

struct VolumeOption {
  std::string Directory;
  VolumeKind Kind = VolumeKind::Usb;
};

// What is run: updlaunch's embedded update, or updshell's command line.
enum class PackageKind { Launcher, Shell };

struct Options {
  PackageKind Kind = PackageKind::Launcher;
  std::string Profile;
  std::string Rom;
  std::string OutRom;  // empty: not written
  std::string Report;  // empty: not written
  std::string Map;     // the flash map (SVG); empty: not written
  std::string Package;
  std::vector<VolumeOption> Volumes;  // in the order given; the first holds the package
  std::vector<EFI_INPUT_KEY> Keys;
  // updsim shell only: the shell's current directory (empty: the shell's
  // own, fs0:\) and the arguments after PACKAGE.efi's own path.
  std::u16string Cwd;
  std::vector<std::u16string> ShellArguments;
  // The certificate the simulated BIOS trusts for capsules (empty: none).
  std::string CapsuleCert;
  // Stop after the first boot even when a capsule waits for the next one.
  bool NoReboot = false;
  // Rehearsal: what the simulated platform does in the first boot.
  std::vector<FaultOption> Faults;
  std::vector<VerifyFaultOption> VerifyFaults;
  std::optional<PowerCutOption> PowerCut;
  std::vector<VariableOption> Variables;  // present at start
  std::string DumpVars;  // the directory the variables go to at the end; empty: none
  bool ReportBytes = false;  // the report lists changed byte runs too
};

// Fills *Out from the arguments after the program name. On failure says
// in *Error, in one line, what is wrong.
bool ParseCommandLine(const std::vector<std::string>& Args, Options* Out, std::string* Error);

// The keys TEXT stands for: one per character (UTF-8), with "\n" for Enter,
// "\e" for Escape and "\\" for a backslash.
bool ParseKeys(const std::string& Text, std::vector<EFI_INPUT_KEY>* Keys, std::string* Error);

// Text (UTF-8) as UTF-16; false when a character is not of the Basic
// Multilingual Plane or the text is not UTF-8.
bool Utf16FromUtf8(const std::string& Text, std::u16string* Out);

// The UTF-8 sequence at Text[*At] as one UTF-16 code unit, *At moved past
// it; false for broken UTF-8 or a character beyond the Basic Multilingual
// Plane.
bool NextUtf8Character(const std::string& Text, size_t* At, CHAR16* Out);

}  // namespace updsim
