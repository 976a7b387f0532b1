// Events, timers and the task priority level. Timers run on the virtual
// clock: a wait with nothing signalled moves the clock to the next timer
// that can end it, and a wait that nothing can ever end aborts the test.
#pragma once
#include <map>
#include <memory>

#include "sim/uefi/Clock.h"
#include "uefi/UefiSpec.h"

namespace hostenv {

class EventManager {
 public:
  explicit EventManager(VirtualClock& Clock);
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  EFI_STATUS Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID* NotifyContext,
                    EFI_EVENT* Event);
  EFI_STATUS SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
  EFI_STATUS Wait(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
  EFI_STATUS Signal(EFI_EVENT Event);
  EFI_STATUS Close(EFI_EVENT Event);
  EFI_STATUS Check(EFI_EVENT Event);

  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  void RestoreTpl(EFI_TPL OldTpl);

 private:
  struct Record {
    UINT32 Type;
    EFI_EVENT_NOTIFY Notify;
    VOID* Context;
    bool Signalled = false;
    bool Armed = false;
    UINT64 Due = 0;     // virtual microseconds
    UINT64 Period = 0;  // 0 for a one-shot timer
  };

  void FireTimers();
  void Raise(EFI_EVENT Event, Record& R);

  VirtualClock& Clock_;
  std::map<EFI_EVENT, std::unique_ptr<Record>> Events_;
  EFI_TPL Tpl_ = TPL_APPLICATION;
};

}  // namespace hostenv
