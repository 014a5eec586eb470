/*
 * Finds the netCDF and HDF5 functions at run time and keeps them in one table of pointers for the
 * whole process. The first call of loadNetcdfLibrary runs load, which opens both libraries and has
 * take fill the table one name after another; the first failure is put into words in problem.
 * Callers ask for that text first and go on to netcdfLibrary() only where it is empty, since a
 * pointer that was not found stays null.
 */
#include "formats/netcdf_library.h"

#include <dlfcn.h>

#include <mutex>

namespace specrange {
namespace {

// Static storage starts these pointers as null. The table and problem are written only inside the
// call_once below, so a thread that has returned from loadNetcdfLibrary() can read both without a
// lock.
NetcdfLibrary functions;
std::string problem;

// Every function by its name; false with the problem said once one is missing.
template <typename Function>
bool take(void* library, const char* name, Function& function) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) {
    problem = std::string("the netCDF library has no ") + name;
    return false;
  }
  // The pointer type is deduced from the table's field, which takes it from the library's header,
  // so name and field have to match: nothing here compares the signature with what the loaded
  // library has.
  function = reinterpret_cast<Function>(found);
  return true;
}

void load() {
  // The names the build linked against (their sonames), so that the same versions are taken.
  void* netcdf = ::dlopen(SPECRANGE_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
  // HDF5 is tried only after netCDF has loaded, so the dlerror() below speaks of the library that
  // the message names. Neither handle is closed, as the pointers taken from them are used until
  // the process ends.
  void* hdf5 = netcdf != nullptr ? ::dlopen(SPECRANGE_HDF5_SONAME, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (netcdf == nullptr || hdf5 == nullptr) {
    // Read once and kept, because dlerror() clears its message when it is called and a second call
    // would give null.
    const char* reason = ::dlerror();
    problem = std::string("netCDF needs ") +
              (netcdf == nullptr ? SPECRANGE_NETCDF_SONAME : SPECRANGE_HDF5_SONAME) +
              ", which cannot be loaded" + (reason != nullptr ? std::string(": ") + reason : "");
    return;
  }
  NetcdfLibrary& f = functions;
  // The chain stops at the first name that is missing, so problem names that one and the pointers
  // after it stay null.
  const bool all =
      take(netcdf, "nc_strerror", f.nc_strerror) && take(netcdf, "nc_open", f.nc_open) &&
      take(netcdf, "nc_create", f.nc_create) && take(netcdf, "nc_close", f.nc_close) &&
      take(netcdf, "nc_enddef", f.nc_enddef) && take(netcdf, "nc_set_fill", f.nc_set_fill) &&
      take(netcdf, "nc_def_dim", f.nc_def_dim) && take(netcdf, "nc_def_var", f.nc_def_var) &&
      take(netcdf, "nc_def_var_chunking", f.nc_def_var_chunking) &&
      take(netcdf, "nc_def_var_deflate", f.nc_def_var_deflate) &&
      take(netcdf, "nc_put_att_float", f.nc_put_att_float) &&
      take(netcdf, "nc_put_att_text", f.nc_put_att_text) &&
      take(netcdf, "nc_put_vara_float", f.nc_put_vara_float) &&
      take(netcdf, "nc_put_vara_string", f.nc_put_vara_string) &&
      take(netcdf, "nc_inq_nvars", f.nc_inq_nvars) && take(netcdf, "nc_inq_var", f.nc_inq_var) &&
      take(netcdf, "nc_inq_vardimid", f.nc_inq_vardimid) &&
      take(netcdf, "nc_inq_dimname", f.nc_inq_dimname) &&
      take(netcdf, "nc_inq_dimlen", f.nc_inq_dimlen) &&
      take(netcdf, "nc_get_att_float", f.nc_get_att_float) &&
      take(netcdf, "nc_get_att_double", f.nc_get_att_double) &&
      take(netcdf, "nc_get_att_text", f.nc_get_att_text) &&
      take(netcdf, "nc_inq_att", f.nc_inq_att) && take(netcdf, "nc_inq_format", f.nc_inq_format) &&
      take(netcdf, "nc_inq_var_chunking", f.nc_inq_var_chunking) &&
      take(netcdf, "nc_inq_var_filter_ids", f.nc_inq_var_filter_ids) &&
      take(netcdf, "nc_get_vara_double", f.nc_get_vara_double) &&
      take(netcdf, "nc_get_vara_float", f.nc_get_vara_float) &&
      take(netcdf, "nc_get_var_text", f.nc_get_var_text) &&
      take(netcdf, "nc_get_var_string", f.nc_get_var_string) &&
      take(netcdf, "nc_get_var_float", f.nc_get_var_float) &&
      take(netcdf, "nc_get_var_double", f.nc_get_var_double) &&
      take(netcdf, "nc_free_string", f.nc_free_string) && take(hdf5, "H5open", f.H5open) &&
      take(hdf5, "H5Eset_auto2", f.H5Eset_auto2) && take(hdf5, "H5Fopen", f.H5Fopen) &&
      take(hdf5, "H5Fclose", f.H5Fclose) && take(hdf5, "H5Dopen2", f.H5Dopen2) &&
      take(hdf5, "H5Dclose", f.H5Dclose) && take(hdf5, "H5Dwrite_chunk", f.H5Dwrite_chunk);
  (void)all;  // a missing one has said so in problem
}

}  // namespace

const std::string& loadNetcdfLibrary() {
  // Threads that arrive during the load wait for it to end. A load that failed counts as done too:
  // later calls return the same text and do not try again.
  static std::once_flag loaded;
  std::call_once(loaded, load);
  return problem;
}

const NetcdfLibrary& netcdfLibrary() { return functions; }

}  // namespace specrange
