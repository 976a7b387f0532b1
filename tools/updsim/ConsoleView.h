// The simulated console on updsim's standard output while the package
// runs. ConOut and StdErr are watched: after every call the view catches
// up with the screen model.
// - On a terminal: the 80x25 screen as the firmware's terminal shows it:
//   the cells that changed are redrawn in place with their colours, a
//   scroll of the model scrolls rows 1-25, the cursor follows the model.
//   Afterwards the terminal's own settings come back and the cursor goes
//   below the picture.
// - Otherwise: the plain transcript, each line once it is final.
#pragma once
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/uefi/Environment.h"

namespace updsim {

class ScreenView {
 public:
  virtual ~ScreenView() = default;
  virtual void Update(const hostenv::ScreenModel& Screen) = 0;
  virtual void Finish(const hostenv::ScreenModel& Screen) = 0;
};

// Lines of PlainTranscript, each written once no later output can change it.
class PlainView : public ScreenView {
 public:
  explicit PlainView(std::ostream& Out) : Out_(Out) {}
  void Update(const hostenv::ScreenModel& Screen) override;
  void Finish(const hostenv::ScreenModel& Screen) override;

 private:
  void Emit(const hostenv::ScreenModel& Screen, bool All);
  std::ostream& Out_;
  size_t Written_ = 0;  // bytes of the transcript already written
};

// ANSI escapes that keep a terminal's top 80x25 cells equal to the model.
class TerminalView : public ScreenView {
 public:
  explicit TerminalView(std::ostream& Out);
  void Update(const hostenv::ScreenModel& Screen) override;
  void Finish(const hostenv::ScreenModel& Screen) override;

 private:
  struct Cell {
    CHAR16 Character;
    UINT8 Attribute;
    bool operator==(const Cell& Other) const {
      return Character == Other.Character && Attribute == Other.Attribute;
    }
  };
  Cell ModelCell(const hostenv::ScreenModel& Screen, size_t Column, size_t Row) const;
  size_t ScrolledRows(const hostenv::ScreenModel& Screen) const;
  void Scroll(size_t Rows);
  void Redraw(const hostenv::ScreenModel& Screen);
  void SetAttribute(UINT8 Attribute);

  std::ostream& Out_;
  std::vector<Cell> Shown_;
  int ShownAttribute_ = -1;
  bool CursorVisible_ = true;
};

// Watches the environment's ConOut and StdErr for View; puts the
// protocols back when destroyed. One at a time.
class ConsoleWatch {
 public:
  ConsoleWatch(hostenv::Environment& Env, ScreenView& View);
  ~ConsoleWatch();
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

  void Finish();

 private:
  hostenv::Environment& Env_;
  ScreenView& View_;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL SavedConOut_;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL SavedStdErr_;
};

}  // namespace updsim
