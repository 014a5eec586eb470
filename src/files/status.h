#pragma once

namespace specrange {

// The small integer results of the input, output and file operations. Failures are never shown
// to the user; a status only tells a caller (or a test) how a step went. The numbers are part of
// the program's design and do not change.
//
// Two conditions share 3. They never meet at one call: storeFull only comes from putting a byte
// back, endInsideLine only from reading a slot's line, so the call that returned the status
// tells which one it is.
enum class Status : int {
  ok = 0,
  invalidCall = 1,    // number outside the table, text not accepted, slot not open or already open
  openRefused = 2,    // the platform refused to open the file
  storeFull = 3,      // the put-back store cannot take the byte
  endInsideLine = 3,  // a slot's line read found the end of the file
  noLine = 4,         // no line could be obtained at a prompt
};

}  // namespace specrange
