#pragma once

#include <hdf5.h>
#include <netcdf.h>
#include <netcdf_filter.h>

#include <string>

namespace specrange {

// The netCDF and HDF5 functions the netCDF reader and writer call, loaded when a netCDF file
// is first read or written. Linked into the program, libnetcdf (and the network and
// cryptography libraries it brings along) took four fifths of every start of `spectra`, about
// 15 ms, whatever the command; loaded on demand it costs only the commands that use it.
struct NetcdfLibrary {
  decltype(&::nc_strerror) nc_strerror;
  decltype(&::nc_open) nc_open;
  decltype(&::nc_create) nc_create;
  decltype(&::nc_close) nc_close;
  decltype(&::nc_enddef) nc_enddef;
  decltype(&::nc_set_fill) nc_set_fill;
  decltype(&::nc_def_dim) nc_def_dim;
  decltype(&::nc_def_var) nc_def_var;
  decltype(&::nc_def_var_chunking) nc_def_var_chunking;
  decltype(&::nc_def_var_deflate) nc_def_var_deflate;
  decltype(&::nc_put_att_float) nc_put_att_float;
  decltype(&::nc_put_att_text) nc_put_att_text;
  decltype(&::nc_put_vara_float) nc_put_vara_float;
  decltype(&::nc_put_vara_string) nc_put_vara_string;
  decltype(&::nc_inq_nvars) nc_inq_nvars;
  decltype(&::nc_inq_var) nc_inq_var;
  decltype(&::nc_inq_vardimid) nc_inq_vardimid;
  decltype(&::nc_inq_dimname) nc_inq_dimname;
  decltype(&::nc_inq_dimlen) nc_inq_dimlen;
  decltype(&::nc_get_att_float) nc_get_att_float;
  decltype(&::nc_get_att_double) nc_get_att_double;
  decltype(&::nc_get_att_text) nc_get_att_text;
  decltype(&::nc_inq_att) nc_inq_att;
  decltype(&::nc_inq_format) nc_inq_format;
  decltype(&::nc_inq_var_chunking) nc_inq_var_chunking;
  decltype(&::nc_inq_var_filter_ids) nc_inq_var_filter_ids;
  decltype(&::nc_get_vara_double) nc_get_vara_double;
  decltype(&::nc_get_vara_float) nc_get_vara_float;
  decltype(&::nc_get_var_text) nc_get_var_text;
  decltype(&::nc_get_var_string) nc_get_var_string;
  decltype(&::nc_get_var_float) nc_get_var_float;
  decltype(&::nc_get_var_double) nc_get_var_double;
  decltype(&::nc_free_string) nc_free_string;
  decltype(&::H5open) H5open;
  decltype(&::H5Eset_auto2) H5Eset_auto2;
  decltype(&::H5Fopen) H5Fopen;
  decltype(&::H5Fclose) H5Fclose;
  decltype(&::H5Dopen2) H5Dopen2;
  decltype(&::H5Dclose) H5Dclose;
  decltype(&::H5Dwrite_chunk) H5Dwrite_chunk;
};

// Loads the libraries once; "" when every function is there, else why not (the library's name
// and the loader's reason). Safe to call from several threads.
const std::string& loadNetcdfLibrary();
// The functions; only after loadNetcdfLibrary() gave "".
const NetcdfLibrary& netcdfLibrary();

// H5F_ACC_RDWR without the header's macro, which would call H5open through the link.
inline constexpr unsigned hdf5ReadWrite = 0x0001u;

}  // namespace specrange
