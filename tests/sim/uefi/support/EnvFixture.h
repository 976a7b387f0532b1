// A fresh environment per test, with the service tables at hand.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "sim/uefi/Environment.h"

class EnvTest : public testing::Test {
 protected:
  hostenv::Environment Env;
  EFI_SYSTEM_TABLE* ST = Env.SystemTable();
  EFI_BOOT_SERVICES* BS = Env.BootServices();
  EFI_RUNTIME_SERVICES* RT = Env.RuntimeServices();
};

// Test GUIDs that no firmware protocol uses.
inline constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kGuidB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
inline constexpr EFI_GUID kGuidC = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};
