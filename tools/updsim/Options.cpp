/*
 * Turns updsim's arguments into Options. The first argument picks launch or shell. Then options
 * are read either as "--name value" or as "--name=value"; a lone word is the package, and
 * everything after "--" goes unchanged to updshell. Each option is checked for repeats as it is
 * read, and the required ones are checked at the end. Rehearsal options are handed to their own
 * parsers. The UTF-8 helpers turn --cwd, --keys and updshell's arguments into UTF-16, accepting
 * only Basic Multilingual Plane characters.
 */
#include "tools/updsim/Options.h"

#include "tools/parcelor/Messages.h"

namespace updsim {

namespace {
// This scan code is pushed with no character when --keys contains \e.
constexpr UINT16 kScanEscape = 0x17;

using parcelor::Fail;

bool ParseVolume(const std::string& Value, VolumeOption* Out, std::string* Error) {
  static const struct {
    const char* Name;
    VolumeKind Kind;
  } kKinds[] = {{"usb", VolumeKind::Usb},
                {"sata", VolumeKind::Sata},
                {"emmc", VolumeKind::Emmc},
                {"hdd", VolumeKind::HardDisk}};
  // The kind follows the last comma, so a directory may itself contain commas when a kind is
  // given. With no comma, the whole value is the directory and Kind keeps its default.
  const size_t comma = Value.rfind(',');
  Out->Directory = Value.substr(0, comma);
  if (Out->Directory.empty()) {
    return Fail(Error, "--volume " + Value + ": no directory");
  }
  if (comma == std::string::npos) {
    return true;
  }
  const std::string kind = Value.substr(comma + 1);
  for (const auto& known : kKinds) {
    if (kind == known.Name) {
      Out->Kind = known.Kind;
      return true;
    }
  }
  return Fail(Error, "--volume " + Value + ": the kind '" + kind + "' is none of usb, sata, emmc, hdd");
}

bool IsRehearsal(const std::string& Name) {
  return Name == "--fault" || Name == "--verify-fault" || Name == "--power-cut" || Name == "--var";
}

bool ParseRehearsal(const std::string& Name, const std::string& Value, Options* Out, std::string* Error) {
  if (Name == "--fault") {
    Out->Faults.emplace_back();
    return ParseFault(Value, &Out->Faults.back(), Error);
  }
  if (Name == "--verify-fault") {
    Out->VerifyFaults.emplace_back();
    return ParseVerifyFault(Value, &Out->VerifyFaults.back(), Error);
  }
  if (Name == "--var") {
    Out->Variables.emplace_back();
    return ParseVariable(Value, &Out->Variables.back(), Error);
  }
  // Only --power-cut reaches this point, because the caller passes only names that IsRehearsal
  // accepts. It may be given once, while the other rehearsal options can repeat.
  if (Out->PowerCut) {
    return Fail(Error, "--power-cut given twice (the power goes once)");
  }
  Out->PowerCut.emplace();
  return ParsePowerCut(Value, &*Out->PowerCut, Error);
}

}  // namespace

// One UTF-8 sequence at Text[*At] as a UTF-16 code unit (BMP only).
bool NextUtf8Character(const std::string& Text, size_t* At, CHAR16* Out) {
  const unsigned char lead = (unsigned char)Text[*At];
  // Lone continuation bytes and four-byte leads both give extra == 3 and are refused, because they
  // have no single UTF-16 unit. A sequence cut short by the end of Text is refused too.
  size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
  if (extra == 3 || *At + extra >= Text.size()) {
    return false;
  }
  // The lead keeps 5 payload bits for two-byte sequences and 4 for three-byte ones. Each
  // continuation byte then adds 6 bits. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  UINT32 value = extra == 0 ? lead : lead & (extra == 1 ? 0x1F : 0x0F);
  for (size_t i = 1; i <= extra; i++) {
    const unsigned char next = (unsigned char)Text[*At + i];
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  *At += extra + 1;
  *Out = (CHAR16)value;
  return true;
}

bool Utf16FromUtf8(const std::string& Text, std::u16string* Out) {
  Out->clear();
  for (size_t at = 0; at < Text.size();) {
    CHAR16 character = 0;
    if (!NextUtf8Character(Text, &at, &character)) {
      return false;
    }
    Out->push_back(character);
  }
  return true;
}

bool ParseKeys(const std::string& Text, std::vector<EFI_INPUT_KEY>* Keys, std::string* Error) {
  Keys->clear();
  for (size_t at = 0; at < Text.size();) {
    if (Text[at] == '\\') {
      const char escape = at + 1 < Text.size() ? Text[at + 1] : '\0';
      // \n becomes a carriage return, the Enter key. A backslash at the very end reads '\0' and is
      // refused as an unknown escape.
      if (escape == 'n') {
        Keys->push_back({0, u'\r'});
      } else if (escape == 'e') {
        Keys->push_back({kScanEscape, 0});
      } else if (escape == '\\') {
        Keys->push_back({0, u'\\'});
      } else {
        return Fail(Error, "--keys: unknown escape at character " + std::to_string(at + 1) +
                               " (\\n, \\e and \\\\ are known)");
      }
      at += 2;
      continue;
    }
    CHAR16 character = 0;
    if (!NextUtf8Character(Text, &at, &character)) {
      return Fail(Error, "--keys: not UTF-8 text of the Basic Multilingual Plane");
    }
    Keys->push_back({0, character});
  }
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& Args, Options* Out, std::string* Error) {
  *Out = Options{};
  if (Args.empty()) {
    return Fail(Error, "missing command (launch or shell)");
  }
  if (Args[0] != "launch" && Args[0] != "shell") {
    return Fail(Error, "unknown command " + Args[0]);
  }
  Out->Kind = Args[0] == "shell" ? PackageKind::Shell : PackageKind::Launcher;
  const bool shell = Out->Kind == PackageKind::Shell;
  bool keysGiven = false;
  bool cwdGiven = false;
  for (size_t i = 1; i < Args.size(); i++) {
    std::string name = Args[i];
    // Arguments after "--" are not read as options, even if they start with "-". The arguments are
    // counted from 1 after the "--" in the error message.
    if (name == "--") {
      if (!shell) {
        return Fail(Error, "-- and the arguments after it are for updsim shell");
      }
      // Everything after it is updshell's, as it stands.
      for (size_t k = i + 1; k < Args.size(); k++) {
        std::u16string argument;
        if (!Utf16FromUtf8(Args[k], &argument)) {
          return Fail(Error, "argument " + std::to_string(k - i) +
                                 " after --: not UTF-8 text of the Basic Multilingual Plane");
        }
        Out->ShellArguments.push_back(argument);
      }
      break;
    }
    // A lone "-" counts as the package name. Only one package name is accepted.
    if (name.rfind("-", 0) != 0 || name == "-") {
      if (!Out->Package.empty()) {
        return Fail(Error, "unexpected argument " + name + " (PACKAGE.efi is " + Out->Package + ")");
      }
      Out->Package = name;
      continue;
    }
    // Flags are matched before any "=" is split off, so "--no-reboot=1" becomes "--no-reboot" with
    // a value and is refused as an unknown option.
    if (name == "--no-reboot" || name == "--report-bytes") {
      (name == "--no-reboot" ? Out->NoReboot : Out->ReportBytes) = true;
      continue;
    }
    std::string value;
    bool inlineValue = false;
    const size_t equals = name.find('=');
    // Only double-dash options are split at "=". A value taken from the next argument is used as
    // it stands, even if it starts with "-".
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      inlineValue = true;
    }
    std::string* single = name == "--profile"   ? &Out->Profile
                          : name == "--rom"     ? &Out->Rom
                          : name == "--out-rom" ? &Out->OutRom
                          : name == "--report"  ? &Out->Report
                          : name == "--map"     ? &Out->Map
                          : name == "--capsule-cert" ? &Out->CapsuleCert
                          : name == "--dump-vars"    ? &Out->DumpVars
                                                : nullptr;
    if (single == nullptr && name != "--volume" && name != "--keys" && name != "--cwd" && !IsRehearsal(name)) {
      return Fail(Error, "unknown option " + name);
    }
    if (name == "--cwd" && !shell) {
      return Fail(Error, "--cwd is an option of updsim shell");
    }
    if (!inlineValue) {
      if (i + 1 == Args.size()) {
        return Fail(Error, name + " needs a value");
      }
      value = Args[++i];
    }
    // --keys alone may be empty. It then gives no keys but still counts as given.
    if (value.empty() && name != "--keys") {
      return Fail(Error, name + " needs a value");
    }
    if (IsRehearsal(name)) {
      if (!ParseRehearsal(name, value, Out, Error)) {
        return false;
      }
    } else if (name == "--volume") {
      VolumeOption volume;
      if (!ParseVolume(value, &volume, Error)) {
        return false;
      }
      Out->Volumes.push_back(volume);
    } else if (name == "--cwd") {
      if (cwdGiven) {
        return Fail(Error, "--cwd given twice");
      }
      cwdGiven = true;
      if (!Utf16FromUtf8(value, &Out->Cwd)) {
        return Fail(Error, "--cwd: not UTF-8 text of the Basic Multilingual Plane");
      }
    } else if (name == "--keys") {
      if (keysGiven) {
        return Fail(Error, "--keys given twice");
      }
      keysGiven = true;
      if (!ParseKeys(value, &Out->Keys, Error)) {
        return false;
      }
    } else if (!single->empty()) {
      return Fail(Error, name + " given twice");
    } else {
      *single = value;
    }
  }
  // Required options are checked only after every argument has been read, so an earlier error is
  // reported first.
  if (Out->Profile.empty()) {
    return Fail(Error, "missing --profile");
  }
  if (Out->Rom.empty()) {
    return Fail(Error, "missing --rom");
  }
  if (Out->Package.empty()) {
    return Fail(Error, "missing PACKAGE.efi");
  }
  return true;
}

}  // namespace updsim
