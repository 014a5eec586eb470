/*
 * Drives CursorControl through a port that logs requests as short text events and answers a
 * position query with a fixed reply. The tests compare three things: the events in order, the
 * placement returned and the cursor record left in the port. Callers give the row first and count
 * from 1, while a "cm" event has the column first and counts from 0, so place(24, 80) is logged as
 * "cm 79 23".
 */
#include "term/cursor_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specrange {
namespace {

// A terminal W x H with the cursor at row 5, column 7, that writes down what it is asked.
class RecordingPort final : public CursorPort {
 public:
  bool isActive = true;
  // Column 3, row 2 on a screen of 80 x 24. The reply below names another cell, so a result shows
  // whether it came from the record or from the terminal.
  CursorRecord cursor{3, 2, 80, 24};
  int bottomRow = 24;
  // The reply has the row first, the reverse of the record: row 5, column 7.
  TerminalReply reply{ReplyKind::position, 2, {5, 7}};
  std::vector<std::string> events;

  bool active() override { return isActive; }
  CursorRecord& record() override { return cursor; }
  int textBottomRow() override { return bottomRow; }
  TerminalReply askPosition() override {
    // A query outside the lock gets a text that no expected list contains, so comparing the events
    // also checks the locking.
    events.push_back(held_ ? "ask" : "ask without the lock");
    return reply;
  }
  bool hasCursorMotion = true;
  bool send(Capability capability, int column, int row) override {
    switch (capability) {
      case Capability::cursorMotion:
        // Returning before the push leaves no event, so a terminal without cursor motion shows
        // only as a false result.
        if (!hasCursorMotion) return false;
        events.push_back("cm " + std::to_string(column) + " " + std::to_string(row));
        break;
      case Capability::cursorInvisible: events.push_back("vi"); break;
      case Capability::cursorNormal: events.push_back("ve"); break;
      default: events.push_back("other capability");
    }
    return true;
  }
  void flush() override {}
  void lock() override {
    // A nested lock is logged instead of blocking, so it appears as a wrong event and the test
    // does not hang.
    events.push_back(held_ ? "lock while held" : "lock");
    held_ = true;
  }
  void unlock() override {
    events.push_back("unlock");
    held_ = false;
  }

 private:
  bool held_ = false;
};

using Events = std::vector<std::string>;
// A query takes and releases the lock by itself; a placement that needs one locks again afterwards
// for its own output.
const Events queried = {"lock", "ask", "unlock"};

Events concat(Events first, const Events& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct Placement {
  int row;
  int column;
  CursorVisibility visibility;
  Events events;
  CursorPlacement result;
};

TEST(CursorPlacement, RangeCheckQueryAndResultWord) {
  // The queried cell, column 7 of row 5, goes out as "cm 6 4".
  const Events toQueried = concat(queried, {"lock", "cm 6 4", "unlock"});
  // A row or column of 0 keeps the terminal's current one, which has to be asked for: row 0,
  // column 9 becomes row 5, column 9, sent as "cm 8 4". A cell in range with no 0 is sent without
  // a query. A refused cell still gets its visibility change, sent after the motion under the same
  // lock.
  const Placement cases[] = {
      {1, 1, CursorVisibility::keep, {"lock", "cm 0 0", "unlock"}, {1, 1, true}},
      {24, 80, CursorVisibility::keep, {"lock", "cm 79 23", "unlock"}, {80, 24, true}},
      {0, 0, CursorVisibility::keep, toQueried, {7, 5, true}},
      {0, 9, CursorVisibility::keep, concat(queried, {"lock", "cm 8 4", "unlock"}), {9, 5, true}},
      {12,
       0,
       CursorVisibility::keep,
       concat(queried, {"lock", "cm 6 11", "unlock"}),
       {7, 12, true}},
      // Refused: placed again where the cursor is.
      {25, 1, CursorVisibility::keep, toQueried, {7, 5, true}},
      {1, 81, CursorVisibility::keep, toQueried, {7, 5, true}},
      {-1, 1, CursorVisibility::keep, toQueried, {7, 5, true}},
      {1, -1, CursorVisibility::keep, toQueried, {7, 5, true}},
      {3, 4, CursorVisibility::hide, {"lock", "cm 3 2", "vi", "unlock"}, {4, 3, false}},
      {3, 4, CursorVisibility::show, {"lock", "cm 3 2", "ve", "unlock"}, {4, 3, true}},
      {25,
       1,
       CursorVisibility::hide,
       concat(queried, {"lock", "cm 6 4", "vi", "unlock"}),
       {7, 5, false}},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.row << ", " << c.column << ", " << static_cast<int>(c.visibility));
    // A new port for each case keeps the events and the record of one case out of the next.
    RecordingPort port;
    CursorControl cursor(port);
    EXPECT_EQ(cursor.place(c.row, c.column, c.visibility), c.result);
    EXPECT_EQ(port.events, c.events);
  }
}

TEST(CursorPlacement, VisibilityStaysUntilChanged) {
  RecordingPort port;
  CursorControl cursor(port);
  cursor.place(1, 1, CursorVisibility::hide);
  EXPECT_FALSE(cursor.place(2, 2, CursorVisibility::keep).visible);
  EXPECT_TRUE(cursor.place(2, 2, CursorVisibility::show).visible);
}

TEST(CursorPlacement, RecordFollowsThePlacementWithinTheScreen) {
  RecordingPort port;
  CursorControl cursor(port);
  cursor.place(3, 4, CursorVisibility::keep);
  EXPECT_EQ(port.cursor.column, 4);
  EXPECT_EQ(port.cursor.row, 3);

  // The text rows were fixed at 24 before the window shrank to 20 rows.
  port.cursor.height = 20;
  port.events.clear();
  // Row 22 is within the 24 text rows, so it is sent as 21 and reported as 22. Only the record is
  // held to the 20 rows of the window.
  EXPECT_EQ(cursor.place(22, 5, CursorVisibility::keep), (CursorPlacement{5, 22, true}));
  EXPECT_EQ(port.events, (Events{"lock", "cm 4 21", "unlock"}));
  EXPECT_EQ(port.cursor.row, 20);
}

// Where the placement put the terminal's cursor, the record is its position and no query is
// needed; a placement that did not move it there leaves the terminal to be asked.
TEST(CursorPlacement, RecordIsExactOnlyWhereTheTerminalPutTheCursor) {
  struct Case {
    const char* name;
    int row;
    int height;
    bool hasCursorMotion;
    bool exact;
  };
  const Case cases[] = {
      {"on the screen", 3, 24, true, true},
      {"below a window that shrank", 22, 20, true, false},
      {"without cursor motion", 3, 24, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPort port;
    port.cursor.height = c.height;
    port.hasCursorMotion = c.hasCursorMotion;
    CursorControl cursor(port);
    cursor.place(c.row, 5, CursorVisibility::keep);
    EXPECT_EQ(port.cursor.exact, c.exact);
    port.events.clear();
    const CursorPosition position = cursor.queryPosition();
    // The empty list also shows that an exact record is read without taking the lock.
    EXPECT_EQ(port.events, c.exact ? Events{} : queried);
    // These values can only come from the record, since the port's reply would give column 7, row
    // 5.
    if (c.exact) {
      EXPECT_EQ(position.column, 5);
      EXPECT_EQ(position.row, c.row);
    }
  }
}

// A window wider or taller than 255 cells: the result is the cell placed, not a part of it.
TEST(CursorPlacement, LargeWindowsReportTheWholeCell) {
  RecordingPort port;
  port.cursor.width = 300;
  port.bottomRow = 300;
  port.cursor.height = 300;
  CursorControl cursor(port);
  // Cut to a byte, 290 and 260 would come back as 34 and 4.
  EXPECT_EQ(cursor.place(260, 290, CursorVisibility::keep), (CursorPlacement{290, 260, true}));
}

TEST(CursorPlacement, WidthOfZeroRefusesEveryColumnWithoutLooping) {
  RecordingPort port;
  // Column 1 is out of range at this width, so the queried cell is used. Its column 7 is out of
  // range too, yet it is reported and not refused again.
  port.cursor.width = 0;
  CursorControl cursor(port);
  EXPECT_EQ(cursor.place(1, 1, CursorVisibility::keep), (CursorPlacement{7, 5, true}));
}

TEST(CursorQuery, ReplyOrRecordedPosition) {
  RecordingPort port;
  CursorControl cursor(port);
  CursorPosition position = cursor.queryPosition();
  EXPECT_EQ(position.column, 7);
  EXPECT_EQ(position.row, 5);
  EXPECT_EQ(port.events, queried);
  EXPECT_EQ(port.cursor.column, 3);  // the query leaves the record alone
  EXPECT_EQ(port.cursor.row, 2);

  // Without a position in the reply, the answer falls back to the record, column 3 of row 2.
  port.reply = {};  // no reply came in time
  position = cursor.queryPosition();
  EXPECT_EQ(position.column, 3);
  EXPECT_EQ(position.row, 2);
}

TEST(CursorControl, WithoutTheTakeoverNothingIsSent) {
  RecordingPort port;
  port.isActive = false;
  CursorControl cursor(port);
  // An inactive port gives the default placement for a valid cell and for a refused one. Position
  // and size still come from the record, and not even the lock is taken.
  EXPECT_EQ(cursor.place(3, 4, CursorVisibility::show), CursorPlacement{});
  EXPECT_EQ(cursor.place(25, 1, CursorVisibility::hide), CursorPlacement{});
  const CursorPosition position = cursor.queryPosition();
  EXPECT_EQ(position.column, 3);
  EXPECT_EQ(position.row, 2);
  EXPECT_TRUE(port.events.empty());
  EXPECT_EQ(cursor.screenSize().width, 80);
  EXPECT_EQ(cursor.screenSize().height, 24);
}

TEST(TextRows, BottomRowIsFixedOnFirstUse) {
  TextRows rows;
  EXPECT_EQ(rows.bottomRow(24), 24);
  EXPECT_EQ(rows.bottomRow(30), 24);
  // An object keeps the first height it was given, so the case of no known height needs a new one;
  // there 0 gives 25.
  TextRows noHeight;
  EXPECT_EQ(noHeight.bottomRow(0), 25);
}

}  // namespace
}  // namespace specrange
