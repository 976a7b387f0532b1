/*
 * Keeps each event as a Record owned by Events_ and keyed by the Record's own address, which
 * serves as the EFI_EVENT handle. Timers fire from the clock's advance callback, which the
 * constructor registers and the destructor clears, so the callback never outlives the manager. A
 * Record's Signalled flag is set by Raise and cleared only by a successful Check. Wait therefore
 * repeats Check over its events and, when none is ready, advances the clock to the earliest armed
 * timer among them; that advance fires the timers through the callback.
 */
#include "sim/uefi/Events.h"

#include <vector>

#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

// Any Type bit outside these three makes Create return EFI_INVALID_PARAMETER.
constexpr UINT32 kKnownTypes = EVT_TIMER | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;

// Timer periods come in 100 ns units; the clock counts whole microseconds.
UINT64 ToMicroseconds(UINT64 HundredNanoseconds) { return (HundredNanoseconds + 9) / 10; }

}  // namespace

EventManager::EventManager(VirtualClock& Clock) : Clock_(Clock) {
  Clock_.OnAdvance([this] { FireTimers(); });
}

EventManager::~EventManager() { Clock_.OnAdvance(nullptr); }

EFI_STATUS EventManager::Create(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                VOID* NotifyContext, EFI_EVENT* Event) {
  // A single event may not be both a wait event and a signal event.
  if (Event == nullptr || (Type & ~kKnownTypes) != 0 ||
      (Type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) == (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) {
    return EFI_INVALID_PARAMETER;
  }
  const bool Notifies = (Type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0;
  // The notify level must lie strictly between TPL_APPLICATION and TPL_HIGH_LEVEL; a timer with
  // neither notify flag skips these checks and stores no function.
  if (Notifies && (NotifyFunction == nullptr || NotifyTpl <= TPL_APPLICATION || NotifyTpl >= TPL_HIGH_LEVEL)) {
    return EFI_INVALID_PARAMETER;
  }
  auto R = std::make_unique<Record>(Record{Type, Notifies ? NotifyFunction : nullptr, NotifyContext});
  EFI_EVENT Handle = R.get();
  Events_[Handle] = std::move(R);
  *Event = Handle;
  return EFI_SUCCESS;
}

EFI_STATUS EventManager::SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  auto It = Events_.find(Event);
  if (It == Events_.end() || (It->second->Type & EVT_TIMER) == 0 || static_cast<UINT32>(Type) > TimerRelative) {
    return EFI_INVALID_PARAMETER;
  }
  Record& R = *It->second;
  // TimerCancel disarms the timer, but Due and Period are still recomputed below.
  R.Armed = Type != TimerCancel;
  const UINT64 Delay = ToMicroseconds(TriggerTime);
  R.Due = Clock_.Microseconds() + Delay;
  // A periodic timer with period 0 gets a period of 1 µs, so its Due still moves forward and Wait
  // can always advance the clock.
  R.Period = Type == TimerPeriodic ? (Delay == 0 ? 1 : Delay) : 0;
  return EFI_SUCCESS;
}

void EventManager::Raise(EFI_EVENT Event, Record& R) {
  // A second signal before Check clears the flag does nothing, so a signal-type notify function
  // runs once per pending signal.
  if (R.Signalled) {
    return;
  }
  R.Signalled = true;
  if ((R.Type & EVT_NOTIFY_SIGNAL) != 0) {
    R.Notify(Event, R.Context);
  }
}

void EventManager::FireTimers() {
  const UINT64 Now = Clock_.Microseconds();
  std::vector<EFI_EVENT> Due;
  for (auto& [Handle, R] : Events_) {
    if (R->Armed && R->Due <= Now) {
      Due.push_back(Handle);
      if (R->Period != 0) {
        // Skips missed periods and fires only once. For example, Due 100, Period 30 and Now 175
        // give 75/30 = 2, then 2*30 + 30 = 90, so Due becomes 190.
        R->Due += (Now - R->Due) / R->Period * R->Period + R->Period;
      } else {
        R->Armed = false;
      }
    }
  }
  // A notify function may close events; look each one up again.
  for (EFI_EVENT Handle : Due) {
    auto It = Events_.find(Handle);
    if (It != Events_.end()) {
      Raise(Handle, *It->second);
    }
  }
}

EFI_STATUS EventManager::Signal(EFI_EVENT Event) {
  auto It = Events_.find(Event);
  if (It == Events_.end()) {
    return EFI_INVALID_PARAMETER;
  }
  Raise(Event, *It->second);
  return EFI_SUCCESS;
}

EFI_STATUS EventManager::Check(EFI_EVENT Event) {
  auto It = Events_.find(Event);
  // Signal-type events cannot be checked or waited on.
  if (It == Events_.end() || (It->second->Type & EVT_NOTIFY_SIGNAL) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Due timers are fired first, so that a timer which has already expired counts as signalled.
  FireTimers();
  Record& R = *It->second;
  if (!R.Signalled && (R.Type & EVT_NOTIFY_WAIT) != 0) {
    // The notify function checks its source and signals the event itself.
    R.Notify(Event, R.Context);
  }
  if (R.Signalled) {
    // A successful check consumes the signal.
    R.Signalled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS EventManager::Wait(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index) {
  if (NumberOfEvents == 0 || Event == nullptr || Index == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Waiting is allowed only at application level; a raised TPL gives EFI_UNSUPPORTED before any
  // event is checked.
  if (Tpl_ != TPL_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  for (;;) {
    UINT64 Next = ~0ull;
    for (UINTN I = 0; I < NumberOfEvents; ++I) {
      const EFI_STATUS Status = Check(Event[I]);
      if (Status != EFI_NOT_READY) {
        *Index = I;
        return Status;
      }
      // Check has already rejected unknown handles, so at() finds the record.
      const Record& R = *Events_.at(Event[I]);
      if (R.Armed && R.Due < Next) {
        Next = R.Due;
      }
    }
    if (Next == ~0ull) {
      Fatal("WaitForEvent: none of the %zu events can ever be signalled (no key is scripted for ConIn, no "
            "timer is armed); the test would hang",
            static_cast<size_t>(NumberOfEvents));
    }
    // The callback fires the earliest timer during Advance; the loop then checks every event again
    // from the first.
    Clock_.Advance(Next - Clock_.Microseconds());
  }
}

EFI_STATUS EventManager::Close(EFI_EVENT Event) {
  // Raise and FireTimers look events up again after notify functions run, so closing an event
  // inside a notify is handled.
  return Events_.erase(Event) != 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_TPL EventManager::RaiseTpl(EFI_TPL NewTpl) {
  if (NewTpl < Tpl_ || NewTpl > TPL_HIGH_LEVEL) {
    // Misuse of the TPL aborts instead of returning a status.
    Fatal("RaiseTPL(%zu) below the current level %zu", static_cast<size_t>(NewTpl), static_cast<size_t>(Tpl_));
  }
  const EFI_TPL Old = Tpl_;
  Tpl_ = NewTpl;
  return Old;
}

void EventManager::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl_) {
    Fatal("RestoreTPL(%zu) above the current level %zu", static_cast<size_t>(OldTpl), static_cast<size_t>(Tpl_));
  }
  Tpl_ = OldTpl;
}

}  // namespace hostenv
