/*
 * Tests for the unit names shared by the file formats: free text is turned into a unit name, and
 * that name into the wording of JCAMP-DX, CF and axis labels. Table-driven tests call the
 * conversion functions directly. Further tests write a real JCAMP block and a real netCDF file,
 * because the writers must also apply those conversions. In the netCDF test a unit goes through
 * the writer into a scratch file, is checked there as a raw attribute, and then comes back through
 * the reader.
 */
#include "formats/units.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <string_view>
#include <vector>

#include "formats/jcamp_writer.h"
#include "formats/netcdf_reader.h"
#include "formats/netcdf_writer.h"
#include "support/scratch_directory.h"

namespace specrange {
namespace {

// What the command line and the readers of other formats may say for a unit.
TEST(Units, TextsNamingAUnitAreTakenAsItOthersAsGiven) {
  struct Case {
    std::string_view text;
    UnitAxis axis;
    std::string_view name;
  };
  // Case and surrounding blanks do not matter for a recognised text, so " cm^-1 " gives "cm-1". An
  // unrecognised text keeps its own capitals, as "Raman shift" does, and a blank one becomes
  // empty, which stands for no known unit.
  const Case cases[] = {
      {"cm-1", UnitAxis::x, "cm-1"},
      {"1/CM", UnitAxis::x, "cm-1"},
      {" cm^-1 ", UnitAxis::x, "cm-1"},
      {"Wavenumbers", UnitAxis::x, "cm-1"},
      {"NANOMETERS", UnitAxis::x, "nm"},
      {"nanometres", UnitAxis::x, "nm"},
      {"MICROMETERS", UnitAxis::x, "um"},
      {"\xC2\xB5m", UnitAxis::x, "um"},
      {"eV", UnitAxis::x, "ev"},
      {"HZ", UnitAxis::x, "hz"},
      {"SECONDS", UnitAxis::x, "s"},
      {"Minutes", UnitAxis::x, "min"},
      {"ARBITRARY UNITS", UnitAxis::y, "arbitrary"},
      {"ABSORBANCE", UnitAxis::y, "absorbance"},
      {"Counts", UnitAxis::y, "counts"},
      {"ppm", UnitAxis::y, "ppm"},  // any x unit may measure values too
      // The value units are not positions: written as given on the x axis.
      {"absorbance", UnitAxis::x, "absorbance"},
      {"Raman shift", UnitAxis::x, "Raman shift"},
      {"  ", UnitAxis::x, ""},
      {"", UnitAxis::y, ""},
  };
  for (const Case& c : cases) {
    // PrintToString puts quotes round the text, so the blank and empty cases can be told apart in
    // a failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(unitNamed(c.text, c.axis), c.name);
  }
}

// Each name in each writer's words, and nothing claimed where no unit is known.
TEST(Units, EachWriterSaysTheUnitInItsOwnWords) {
  struct Case {
    std::string_view name;
    std::string_view jcampX;
    std::string_view dataType;
    std::string_view cf;
    std::string_view xLabel;
  };
  // "points" has a JCAMP wording but no CF one, so its CF text is empty. An unrecognised name
  // passes through to JCAMP and CF unchanged and is put in brackets after the fallback label.
  const Case cases[] = {
      {"", "ARBITRARY UNITS", "SPECTRUM", "", "Wavelength"},
      {"cm-1", "1/CM", "INFRARED SPECTRUM", "cm-1", "Wavenumber (cm-1)"},
      {"nm", "NANOMETERS", "UV/VIS SPECTRUM", "nm", "Wavelength (nm)"},
      {"um", "MICROMETERS", "INFRARED SPECTRUM", "um", "Wavelength (um)"},
      {"ev", "ELECTRON VOLTS", "SPECTRUM", "eV", "Energy (eV)"},
      {"hz", "HZ", "SPECTRUM", "Hz", "Frequency (Hz)"},
      {"ppm", "PPM", "NMR SPECTRUM", "ppm", "Chemical shift (ppm)"},
      {"s", "SECONDS", "SPECTRUM", "s", "Time (s)"},
      {"points", "POINTS", "SPECTRUM", "", "Point"},
      {"arbitrary", "ARBITRARY UNITS", "SPECTRUM", "", "Wavelength"},
      {"Raman shift", "Raman shift", "SPECTRUM", "Raman shift", "Wavelength (Raman shift)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
    EXPECT_EQ(jcampUnits(c.name, UnitAxis::x), c.jcampX);
    EXPECT_EQ(jcampDataType(c.name), c.dataType);
    EXPECT_EQ(cfUnits(c.name, UnitAxis::x), c.cf);
    // "Wavelength" is the caller's fallback label: "cm-1" replaces it with "Wavenumber", while an
    // empty name leaves it bare.
    EXPECT_EQ(xAxisLabel(c.name, "Wavelength"), c.xLabel);
  }
  EXPECT_EQ(jcampUnits("absorbance", UnitAxis::y), "ABSORBANCE");
  EXPECT_EQ(jcampUnits("", UnitAxis::y), "ARBITRARY UNITS");
  EXPECT_EQ(cfUnits("counts", UnitAxis::y), "count");
  EXPECT_EQ(cfUnits("arbitrary", UnitAxis::y), "");
  EXPECT_EQ(yAxisLabel("absorbance", "Value"), "Absorbance");
  EXPECT_EQ(yAxisLabel("", "Value"), "Value");
  EXPECT_EQ(yAxisLabel("s", "Value"), "Value (s)");
}

// Returns the three header lines in the order of the label list, wherever they stand in the block.
// A missing label gives an empty string, so the result still has three entries and the comparison
// shows which one is absent.
std::vector<std::string> headerLines(const JcampLabels& labels) {
  std::string text;
  const float values[] = {1, 2};
  appendJcampBlock(text, {"t", 0, 400, 1, 401}, values, JcampForm::plain, labels);
  std::vector<std::string> lines;
  for (std::string_view label : {"##DATA TYPE=", "##XUNITS=", "##YUNITS="}) {
    const std::size_t at = text.find(label);
    // The length is the newline's position minus the label's: a label at 10 with its newline at 30
    // gives the 20 characters of "##DATA TYPE=SPECTRUM".
    lines.push_back(at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at));
  }
  return lines;
}

TEST(Units, JcampBlockClaimsOnlyTheUnitsGiven) {
  EXPECT_EQ(headerLines({}),
            (std::vector<std::string>{"##DATA TYPE=SPECTRUM", "##XUNITS=ARBITRARY UNITS",
                                      "##YUNITS=ARBITRARY UNITS"}));
  // With the data type left empty it follows from the x unit, here infrared for "cm-1"; the next
  // case shows that a given data type takes precedence.
  EXPECT_EQ(headerLines({"", "cm-1", "absorbance"}),
            (std::vector<std::string>{"##DATA TYPE=INFRARED SPECTRUM", "##XUNITS=1/CM",
                                      "##YUNITS=ABSORBANCE"}));
  EXPECT_EQ(
      headerLines({"RAMAN SPECTRUM", "cm-1", "counts"}),
      (std::vector<std::string>{"##DATA TYPE=RAMAN SPECTRUM", "##XUNITS=1/CM", "##YUNITS=COUNTS"}));
}

// A netCDF file of one spectrum of two points, written by the export's writer.
std::string writtenNetcdf(test::ScratchDirectory& scratch, const NetcdfDescription& units) {
  const std::string path = scratch.path("u.nc");
  NetcdfDescription description = units;
  description.spectra = 1;
  description.points = 2;
  NetcdfWriter writer;
  // EXPECT is used throughout this helper because ASSERT needs a function returning void.
  EXPECT_EQ(writer.create(path, description), "");
  const float wavelengths[] = {400, 401};
  EXPECT_EQ(writer.writeWavelengths(0, wavelengths, 2), "");
  EXPECT_EQ(writer.writeTitles(0, {"a"}), "");
  const ChunkShape shape = writer.chunkShape();
  // The buffer takes its size from the writer's own chunk shape, not from the two points written,
  // so it stays a whole chunk if that shape changes.
  std::vector<float> chunk(static_cast<std::size_t>(shape.spectra * shape.points), 1.0f);
  std::string bytes;
  compressChunk(chunk, bytes);
  EXPECT_EQ(writer.writeChunk(0, 0, bytes), "");
  EXPECT_EQ(writer.finish(), "");
  return path;
}

// Reads the attribute with the netCDF library itself, so a mistake shared by the project's writer
// and reader cannot hide. "(none)" means the variable or attribute is absent, which differs from
// an attribute that is present but empty.
std::string unitsAttribute(const std::string& path, const char* variable) {
  int file = -1;
  int id = -1;
  std::size_t length = 0;
  std::string text = "(none)";
  if (nc_open(path.c_str(), NC_NOWRITE, &file) != NC_NOERR) return "(no file)";
  if (nc_inq_varid(file, variable, &id) == NC_NOERR &&
      nc_inq_attlen(file, id, "units", &length) == NC_NOERR) {
    // netCDF gives a text attribute's length separately and does not promise a terminating null,
    // so the string is sized before the library fills it.
    text.assign(length, '\0');
    nc_get_att_text(file, id, "units", text.data());
  }
  nc_close(file);
  return text;
}

// The units attribute is written only where a unit is known, and read back as a unit name.
TEST(Units, NetcdfKeepsTheUnitsAttributeOnlyWhereAUnitIsKnown) {
  struct Case {
    std::string x;
    std::string y;
    std::string wavelengthAttribute;
    std::string intensityAttribute;
    std::string readX;
    std::string readY;
  };
  // "counts" is stored as CF's "count" and read back as "counts", whereas "arbitrary" is not
  // stored and so comes back empty.
  const Case cases[] = {
      {"", "", "(none)", "(none)", "", ""},
      // CF has no name for absorbance: a dimensionless 1, which is all that comes back.
      {"cm-1", "absorbance", "cm-1", "1", "cm-1", "1"},
      {"nm", "counts", "nm", "count", "nm", "counts"},
      {"arbitrary", "arbitrary", "(none)", "(none)", "", ""},
      {"Raman shift", "", "Raman shift", "(none)", "Raman shift", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x + " / " + c.y);
    test::ScratchDirectory scratch;
    NetcdfDescription units;
    units.wavelengthUnits = c.x;
    units.intensityUnits = c.y;
    const std::string path = writtenNetcdf(scratch, units);
    EXPECT_EQ(unitsAttribute(path, "wavelength"), c.wavelengthAttribute);
    EXPECT_EQ(unitsAttribute(path, "intensity"), c.intensityAttribute);
    SpectrumTable read;
    // An empty text means the read succeeded; a failure ends the test here, before the units of an
    // unfilled table are compared.
    ASSERT_EQ(readNetcdfSpectra(path, read).text, "");
    EXPECT_EQ(read.xUnits, c.readX);
    EXPECT_EQ(read.yUnits, c.readY);
  }
}

}  // namespace
}  // namespace specrange
