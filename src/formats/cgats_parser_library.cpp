/*
 * Opens the LittleCMS shared library on the first parser call and passes calls on to it through a
 * table of function pointers. Each forwarder at the end takes its pointer from parser(), which has
 * load() run once; load() fills the table through take(), or leaves it null and puts the reason in
 * problem. Both are written only inside that one load, so later calls read them without a lock.
 */
#include "formats/cgats_parser_library.h"

#include <dlfcn.h>
#include <lcms2.h>

#include <mutex>

namespace specrange {
namespace {

// decltype takes the pointer types from the declarations in lcms2.h without using the functions
// themselves. Null stands for not loaded, and the forwarders test for it.
struct ParserFunctions {
  decltype(&::cmsCreateContext) cmsCreateContext = nullptr;
  decltype(&::cmsDeleteContext) cmsDeleteContext = nullptr;
  decltype(&::cmsGetContextUserData) cmsGetContextUserData = nullptr;
  decltype(&::cmsSetLogErrorHandlerTHR) cmsSetLogErrorHandlerTHR = nullptr;
  decltype(&::cmsIT8Free) cmsIT8Free = nullptr;
  decltype(&::cmsIT8TableCount) cmsIT8TableCount = nullptr;
  decltype(&::cmsIT8SetTable) cmsIT8SetTable = nullptr;
  decltype(&::cmsIT8LoadFromMem) cmsIT8LoadFromMem = nullptr;
  decltype(&::cmsIT8GetProperty) cmsIT8GetProperty = nullptr;
  decltype(&::cmsIT8GetPropertyDbl) cmsIT8GetPropertyDbl = nullptr;
  decltype(&::cmsIT8GetDataRowCol) cmsIT8GetDataRowCol = nullptr;
  decltype(&::cmsIT8EnumDataFormat) cmsIT8EnumDataFormat = nullptr;
};

ParserFunctions functions;
std::string problem;

// dlsym gives an untyped address, which is cast to whatever type the field has. The compiler
// cannot notice a name paired with another function's field, so the two must be kept in step by
// hand.
template <typename Function>
bool take(void* library, const char* name, Function& function) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) {
    problem = std::string(SPECRANGE_LCMS2_SONAME " has no ") + name;
    return false;
  }
  function = reinterpret_cast<Function>(found);
  return true;
}

// The handle is not closed, because the pointers in the table lead into the library and need it to
// stay mapped. RTLD_NOW binds the library's own symbols here, so an unresolved one fails the load
// and not a later parse.
void load() {
  // By the name the build linked against (its soname), so that the same version is taken.
  void* library = ::dlopen(SPECRANGE_LCMS2_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Reading dlerror clears it, so it is read once; it may be null, from which no std::string may
    // be built.
    const char* reason = ::dlerror();
    problem = std::string("CGATS needs " SPECRANGE_LCMS2_SONAME ", which cannot be loaded") +
              (reason != nullptr ? std::string(": ") + reason : "");
    return;
  }
  ParserFunctions loaded;
  // The chain stops at the first name not found, so problem keeps the name of that one.
  const bool all = take(library, "cmsCreateContext", loaded.cmsCreateContext) &&
                   take(library, "cmsDeleteContext", loaded.cmsDeleteContext) &&
                   take(library, "cmsGetContextUserData", loaded.cmsGetContextUserData) &&
                   take(library, "cmsSetLogErrorHandlerTHR", loaded.cmsSetLogErrorHandlerTHR) &&
                   take(library, "cmsIT8Free", loaded.cmsIT8Free) &&
                   take(library, "cmsIT8TableCount", loaded.cmsIT8TableCount) &&
                   take(library, "cmsIT8SetTable", loaded.cmsIT8SetTable) &&
                   take(library, "cmsIT8LoadFromMem", loaded.cmsIT8LoadFromMem) &&
                   take(library, "cmsIT8GetProperty", loaded.cmsIT8GetProperty) &&
                   take(library, "cmsIT8GetPropertyDbl", loaded.cmsIT8GetPropertyDbl) &&
                   take(library, "cmsIT8GetDataRowCol", loaded.cmsIT8GetDataRowCol) &&
                   take(library, "cmsIT8EnumDataFormat", loaded.cmsIT8EnumDataFormat);
  // All or none, so that a call never finds half a library.
  if (all) functions = loaded;
}

const ParserFunctions& parser() {
  (void)loadCgatsParserLibrary();
  return functions;
}

}  // namespace

// Threads that arrive during the first load wait in call_once until it is done. A failed load also
// returns normally, so it is not tried again and later calls get the same reason.
const std::string& loadCgatsParserLibrary() {
  static std::once_flag loaded;
  std::call_once(loaded, load);
  return problem;
}

}  // namespace specrange

// The functions by the library's names, with its declarations from lcms2.h.

extern "C" __attribute__((visibility("hidden"))) cmsContext cmsCreateContext(void* plugin,
                                                                             void* userData) {
  // The call has to go through the pointer: the plain name would mean this very function and
  // recurse without end.
  const auto function = specrange::parser().cmsCreateContext;
  return function != nullptr ? function(plugin, userData) : nullptr;
}

extern "C" __attribute__((visibility("hidden"))) void cmsDeleteContext(cmsContext context) {
  const auto function = specrange::parser().cmsDeleteContext;
  if (function != nullptr) function(context);
}

extern "C" __attribute__((visibility("hidden"))) void* cmsGetContextUserData(cmsContext context) {
  const auto function = specrange::parser().cmsGetContextUserData;
  return function != nullptr ? function(context) : nullptr;
}

extern "C" __attribute__((visibility("hidden"))) void cmsSetLogErrorHandlerTHR(
    cmsContext context, cmsLogErrorHandlerFunction handler) {
  const auto function = specrange::parser().cmsSetLogErrorHandlerTHR;
  if (function != nullptr) function(context, handler);
}

extern "C" __attribute__((visibility("hidden"))) void cmsIT8Free(cmsHANDLE sheet) {
  const auto function = specrange::parser().cmsIT8Free;
  if (function != nullptr) function(sheet);
}

extern "C" __attribute__((visibility("hidden"))) cmsUInt32Number cmsIT8TableCount(cmsHANDLE sheet) {
  const auto function = specrange::parser().cmsIT8TableCount;
  return function != nullptr ? function(sheet) : 0;
}

extern "C" __attribute__((visibility("hidden"))) cmsInt32Number cmsIT8SetTable(
    cmsHANDLE sheet, cmsUInt32Number table) {
  // -1 and not 0, since 0 is the number of the first table; the reader leaves its table loop on a
  // negative result.
  const auto function = specrange::parser().cmsIT8SetTable;
  return function != nullptr ? function(sheet, table) : -1;
}

extern "C" __attribute__((visibility("hidden"))) cmsHANDLE cmsIT8LoadFromMem(
    cmsContext context, const void* bytes, cmsUInt32Number length) {
  const auto function = specrange::parser().cmsIT8LoadFromMem;
  return function != nullptr ? function(context, bytes, length) : nullptr;
}

extern "C" __attribute__((visibility("hidden"))) const char* cmsIT8GetProperty(
    cmsHANDLE sheet, const char* property) {
  const auto function = specrange::parser().cmsIT8GetProperty;
  return function != nullptr ? function(sheet, property) : nullptr;
}

extern "C" __attribute__((visibility("hidden"))) cmsFloat64Number cmsIT8GetPropertyDbl(
    cmsHANDLE sheet, const char* property) {
  const auto function = specrange::parser().cmsIT8GetPropertyDbl;
  return function != nullptr ? function(sheet, property) : 0;
}

extern "C" __attribute__((visibility("hidden"))) const char* cmsIT8GetDataRowCol(cmsHANDLE sheet,
                                                                                 int row, int col) {
  const auto function = specrange::parser().cmsIT8GetDataRowCol;
  return function != nullptr ? function(sheet, row, col) : nullptr;
}

extern "C" __attribute__((visibility("hidden"))) int cmsIT8EnumDataFormat(cmsHANDLE sheet,
                                                                          char*** sampleNames) {
  // Without the library sampleNames is left untouched, so the caller must set its pointer to null
  // beforehand, as columnsOf does.
  const auto function = specrange::parser().cmsIT8EnumDataFormat;
  return function != nullptr ? function(sheet, sampleNames) : 0;
}
