// The framed boxes of the power check: rows of exactly 80 printed columns
// (Console.h). A "%3d%%" placeholder prints three columns and a percent
// sign, so its row is 81 characters in the template.
#pragma once
#include "driver/core/Console.h"

// The "Dell" rule's boxes share a title row and the three rows below the
// reason.
#define POWER_DELL_TITLE_ROW u"#===================================== ERROR ==================================#"
#define POWER_DELL_FOOTER_ROWS                                                         \
  FRAME_BLANK_ROW                                                                      \
  u"# Rom update not performed.                                                    #" \
  u"# press any key to exit.                                                       #" FRAME_EDGE_ROW

// Battery life below the bound.
#define POWER_BOX_E1          \
  POWER_DELL_TITLE_ROW        \
  u"# Battery capacity too low.                                                    #" POWER_DELL_FOOTER_ROWS
// Not on AC.
#define POWER_BOX_E2          \
  POWER_DELL_TITLE_ROW        \
  u"# An External power adapter must be connected.                                 #" POWER_DELL_FOOTER_ROWS
// No battery.
#define POWER_BOX_E3          \
  POWER_DELL_TITLE_ROW        \
  u"# Battery must be installed.                                                   #" POWER_DELL_FOOTER_ROWS

// The "Toshiba" rule's one box, for any failure, with the bound.
#define POWER_BOX_E4                                                                   \
  u"#==================================== ERROR ===================================#" \
  FRAME_BLANK_ROW                                                                      \
  u"#                         System must plug-in AC cord                          #" \
  u"#                and DC capacity should over %3d%% during flash BIOS            #" \
  FRAME_BLANK_ROW FRAME_EDGE_ROW

// The "formal" rule: W1-W3 when both tests are required, W4 for the AC
// test alone, W5 and W6 for the battery test alone.
#define POWER_BOTH_REASON_ROW u"# This process requires AC power and a charged battery to avoid an accidental  #"
#define POWER_BOX_W1                                                                   \
  FRAME_EDGE_ROW                                                                       \
  u"#                       Warning: No AC Connected                               #" \
  POWER_BOTH_REASON_ROW                                                                \
  u"# power-off during an update.                                                  #" FRAME_EDGE_ROW
#define POWER_BOX_W2                                                                   \
  FRAME_EDGE_ROW                                                                       \
  u"#                       Warning: No Battery Connected                          #" \
  POWER_BOTH_REASON_ROW                                                                \
  u"# power-off during an update.                                                  #" FRAME_EDGE_ROW
// Passed the bound, which its text does not show.
#define POWER_BOX_W3                                                                   \
  FRAME_EDGE_ROW                                                                       \
  u"#                       Warning: Battery Too Low                               #" \
  POWER_BOTH_REASON_ROW                                                                \
  u"# power-off during an update. Connect the AC adapter and make sure a charged   #" \
  u"# battery is in the computer.                                                  #" FRAME_EDGE_ROW
#define POWER_BOX_W4                                                                   \
  FRAME_EDGE_ROW                                                                       \
  u"#                           Warning: No AC Connected                           #" \
  u"# This process requires AC power to avoid an accidental power-off during an    #" \
  u"# update.                                                                      #" FRAME_EDGE_ROW
#define POWER_BOX_W5                                                                   \
  FRAME_EDGE_ROW                                                                       \
  u"#                        Warning: No Battery Connected                         #" \
  u"# This process requires a charged battery to avoid an accidental power-off     #" \
  u"# during an update.                                                            #" FRAME_EDGE_ROW
// With the bound.
#define POWER_BOX_W6                                                                   \
  FRAME_EDGE_ROW                                                                       \
  u"#                           Warning: Battery Too Low                           #" \
  u"# This process requires a %3d%% full battery to avoid an accidental power-off   #" \
  u"# during an update.                                                            #" FRAME_EDGE_ROW
