// Sheets in the feeder: scanning, READ blocks with the page end, duplex
// alternation, the transfer forms, and the window's resolution and area.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "dravosim/page_source.h"
#include "imagecodec/image_file.h"
#include "imagecodec/jpeg_codec.h"
#include "sim_fixture.h"

namespace dravosim::testing {
namespace {

const Bytes kWaitForScanEnd = {0xF1, 0x09, 0, 0, 0, 0, 0, 0, 0, 0};

Bytes Ready(uint8_t window, uint32_t length) {
  return {0xF1, 0x10, window, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

// A smooth page with a few blocks, different for every seed.
cv::Mat MakePage(int cols, int rows, int seed) {
  cv::Mat page(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      page.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x * 255 / cols), uint8_t(y * 255 / rows), uint8_t(seed * 40));
  cv::rectangle(page, cv::Rect(cols / 4, rows / 4 + seed, cols / 3, rows / 5), cv::Scalar(30, 60, 200), cv::FILLED);
  return page;
}

Bytes Inverted(const cv::Mat& m) {
  cv::Mat c = m.clone();
  Bytes out(c.data, c.data + c.total() * c.elemSize());
  for (uint8_t& b : out) b = uint8_t(~b);
  return out;
}

struct SideRead {
  Bytes data;
  int blocks = 0;
  uint32_t residue = 0;
  bool ended = false;
};

// Reads a side block by block until the device reports the page end
// (CHECK CONDITION, then sense with EOM and ILI); trims the padding.
SideRead ReadSide(Host& host, uint8_t window, uint32_t block) {
  SideRead r;
  for (int guard = 0; guard < 10000; ++guard) {
    Exchange e = host.Command(ReadCdb(0, window, block), {}, block);
    ++r.blocks;
    EXPECT_EQ(e.data.size(), block);
    if (e.status_byte() == 0) {
      r.data.insert(r.data.end(), e.data.begin(), e.data.end());
      continue;
    }
    EXPECT_EQ(e.status_byte(), 2);
    SenseData s = host.Sense();
    EXPECT_EQ(s.key, 0);
    if (!(s.eom && s.ili)) return r;
    r.residue = s.information;
    r.data.insert(r.data.end(), e.data.begin(), e.data.begin() + std::ptrdiff_t(block - s.information));
    r.ended = true;
    return r;
  }
  return r;
}

struct Info {
  uint32_t pixels, lines, detect_pixels, detect_lines;
};

Info ReadInfo(Host& host, uint8_t window) {
  Exchange e = host.Command(ReadCdb(0x80, window, 24), {}, 24);
  EXPECT_EQ(e.status_byte(), 0);
  auto be32 = [&e](std::size_t at) {
    return uint32_t(e.data[at]) << 24 | uint32_t(e.data[at + 1]) << 16 | uint32_t(e.data[at + 2]) << 8 |
           e.data[at + 3];
  };
  return {be32(0), be32(4), be32(8), be32(12)};
}

class FeederTest : public SimTest {
 protected:
  std::string SavePage(const std::string& name, const cv::Mat& page) {
    imagecodec::WritePngFile(Path(name), page);
    return name;
  }
  void SetWindows(Host& host, const std::vector<WindowSpec>& windows) {
    Bytes list = WindowList(windows);
    ASSERT_EQ(host.Command(SetWindowCdb(list.size()), list).status_byte(), 0);
  }
  void Scan(Host& host, const Bytes& ids) {
    ASSERT_EQ(host.Command({0x1B, 0, 0, 0, uint8_t(ids.size()), 0}, ids).status_byte(), 0);
  }
};

TEST_F(FeederTest, ThreeDuplexSheetsServedFrontThenBackInOrder) {
  const int cols = 200, rows = 300;  // at 300 dpi: 800 x 1200 units
  struct Case {
    const char* what;
    std::string transfer;
    uint8_t compression;
    bool jpeg;
  } cases[] = {
      {"raw", "", 0, false},
      {"JPEG by the scenario", "transfer = jpeg", 0, true},
      {"JPEG by the window", "", 0x82, true},
  };
  std::vector<cv::Mat> pages;
  std::string sheets;
  for (int i = 0; i < 6; ++i) {
    pages.push_back(MakePage(cols, rows, i));
    SavePage("p" + std::to_string(i) + ".png", pages.back());
  }
  for (int s = 0; s < 3; ++s)
    sheets += "[sheet]\nfront = p" + std::to_string(2 * s) + ".png\nback = p" + std::to_string(2 * s + 1) + ".png\n";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(Scanner(c.transfer) + sheets);
    Host host = Open();
    ASSERT_TRUE(host.ok());
    WindowSpec front{0x00, 300, 300, 0, 0, 800, 1200};
    front.compression = c.compression;
    WindowSpec back = front;
    back.id = 0x80;
    SetWindows(host, {front, back});
    const uint32_t block = 0x8000;
    for (int s = 0; s < 3; ++s) {
      ASSERT_EQ(host.Command(kLoad).status_byte(), 0);
      Scan(host, {0x00, 0x80});
      for (uint8_t window : {uint8_t(0x00), uint8_t(0x80)}) {
        const cv::Mat& expected = pages[std::size_t(2 * s + (window ? 1 : 0))];
        EXPECT_EQ(host.Command(Ready(window, block)).status_byte(), 0);
        SideRead side = ReadSide(host, window, block);
        ASSERT_TRUE(side.ended);
        Info info = ReadInfo(host, window);
        EXPECT_EQ(info.pixels, uint32_t(cols));
        EXPECT_EQ(info.lines, uint32_t(rows));
        if (!c.jpeg) {
          EXPECT_EQ(side.data, Inverted(expected)) << "sheet " << s + 1 << " side " << int(window);
        } else {
          cv::Mat decoded = imagecodec::DecodeJpeg(side.data.data(), side.data.size(), imagecodec::JpegLayout::Bgr);
          ASSERT_FALSE(decoded.empty()) << "sheet " << s + 1 << " side " << int(window);
          ASSERT_EQ(decoded.size(), expected.size());
          cv::Mat difference;
          cv::absdiff(decoded, expected, difference);
          EXPECT_LT(cv::mean(difference)[0], 3.0) << "sheet " << s + 1 << " side " << int(window);
        }
      }
      EXPECT_EQ(host.Command(kWaitForScanEnd).status_byte(), 0);
    }
    EXPECT_EQ(host.Command(kLoad).status_byte(), 2) << "the feeder is empty";
    SenseData s = host.Sense();
    EXPECT_EQ(s.key, 3);
    EXPECT_EQ(s.ascq, 0x03);
  }
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The loads noted in the trace: sheet number and when the load was asked.
std::vector<std::pair<int, Clock::time_point>> LoadsAsked(const std::string& trace) {
  std::vector<std::pair<int, Clock::time_point>> loads;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    int sheet = 0;
    double seconds = 0;
    if (std::sscanf(line.c_str(), "# load of sheet %d asked at %lf", &sheet, &seconds) == 2)
      loads.push_back({sheet, Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(seconds)))});
  }
  return loads;
}

// At 600 sheets a minute a sheet takes 100 ms: 25 to pick it, 75 to carry it
// past the sensors while both sides' data comes with the paper; the next is
// picked once it has passed. Only lower bounds are asserted: the host may be
// slower than the feeder, never the other way round.
TEST_F(FeederTest, APacedFeederTakesItsTimePerSheetAndSendsTheDataWithThePaper) {
  SavePage("p.png", MakePage(200, 300, 1));  // 180000 bytes raw
  const std::string sheet = "[sheet]\nfront = p.png\nback = p.png\n";
  Load(Scanner("sheets_per_minute = 600") + sheet + sheet + sheet);
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 800, 1200}, {0x80, 300, 300, 0, 0, 800, 1200}});
  std::vector<Clock::time_point> asked, loaded;
  for (int s = 0; s < 3; ++s) {
    asked.push_back(Clock::now());
    ASSERT_EQ(host.Command(kLoad).status_byte(), 0);
    loaded.push_back(Clock::now());
    Scan(host, {0x00, 0x80});
    ASSERT_EQ(host.Command(ReadCdb(0, 0x00, 90000), {}, 90000).status_byte(), 0);
    EXPECT_GE(Clock::now() - loaded.back(), milliseconds(37)) << "half the front comes half-way through";
    EXPECT_TRUE(ReadSide(host, 0x00, 0x8000).ended);
    EXPECT_TRUE(ReadSide(host, 0x80, 0x8000).ended);
  }
  EXPECT_GE(loaded[0] - asked[0], milliseconds(25)) << "the pick";
  EXPECT_GE(loaded[1] - loaded[0], milliseconds(100));
  EXPECT_GE(loaded[2] - loaded[1], milliseconds(100));

  const auto loads = LoadsAsked(Path("trace.txt"));
  ASSERT_EQ(loads.size(), 3u);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(loads[std::size_t(s)].first, s + 1);
    EXPECT_GE(loads[std::size_t(s)].second, asked[std::size_t(s)] - milliseconds(1)) << "stamped when asked";
    EXPECT_LE(loads[std::size_t(s)].second, loaded[std::size_t(s)]);
  }
}

// The timing notes (DRAVO_SIM_TIMING) of kind `kind`, in order: wall and CPU ms.
std::vector<std::pair<double, double>> TimingNotes(const std::string& file, const std::string& kind) {
  std::vector<std::pair<double, double>> notes;
  std::ifstream in(file);
  std::string k;
  double ms = 0, cpu = 0;
  while (in >> k >> ms >> cpu)
    if (k == kind) notes.push_back({ms, cpu});
  return notes;
}

// A timing harness sees how long a paced feeder stood waiting for the host:
// one note per sheet after the first, from the last sheet's passing to the
// request; a host that asks at once leaves the feeder idle for no more than
// the time it takes to ask.
TEST_F(FeederTest, APacedFeederNotesHowLongItWaitedForTheHost) {
  SavePage("p.png", MakePage(40, 60, 1));
  const std::string sheet = "[sheet]\nfront = p.png\n";
  Load(Scanner("sheets_per_minute = 600") + sheet + sheet + sheet);
  setenv("DRAVO_SIM_TIMING", Path("timing.txt").c_str(), 1);
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 160, 240}});
  for (int s = 0; s < 3; ++s) {
    if (s == 2) std::this_thread::sleep_for(milliseconds(300));  // a host slower than the feeder
    ASSERT_EQ(host.Command(kLoad).status_byte(), 0);
    Scan(host, {0x00});
    EXPECT_TRUE(ReadSide(host, 0x00, 0x8000).ended);
  }
  unsetenv("DRAVO_SIM_TIMING");
  const auto idle = TimingNotes(Path("timing.txt"), "feeder_idle");
  ASSERT_EQ(idle.size(), 2u) << "none before the first sheet";
  EXPECT_LT(idle[0].first, 100.0) << "asked for as soon as the sheet before had passed";
  EXPECT_GE(idle[1].first, 250.0) << "the slow host's wait";
}

// A stack of a dozen different JPEG sides, fed twice, is rendered once:
// timing runs on many different pages measure the driver, not the drawing.
TEST_F(FeederTest, ADozenJpegSidesRepeatedAreRenderedOnce) {
  std::string sheets;
  for (int i = 0; i < 6; ++i) {
    SavePage("f" + std::to_string(i) + ".png", MakePage(60, 90, i));
    SavePage("b" + std::to_string(i) + ".png", MakePage(60, 90, i + 6));
    sheets += "[sheet]\nfront = f" + std::to_string(i) + ".png\nback = b" + std::to_string(i) + ".png\n";
  }
  Load(Scanner("transfer = jpeg") + sheets + sheets);
  setenv("DRAVO_SIM_TIMING", Path("timing.txt").c_str(), 1);
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 240, 360}, {0x80, 300, 300, 0, 0, 240, 360}});
  for (int s = 0; s < 12; ++s) {
    ASSERT_EQ(host.Command(kLoad).status_byte(), 0);
    Scan(host, {0x00, 0x80});
    EXPECT_TRUE(ReadSide(host, 0x00, 0x8000).ended);
    EXPECT_TRUE(ReadSide(host, 0x80, 0x8000).ended);
  }
  unsetenv("DRAVO_SIM_TIMING");
  EXPECT_EQ(TimingNotes(Path("timing.txt"), "render").size(), 12u);
  EXPECT_EQ(TimingNotes(Path("timing.txt"), "cached").size(), 12u);
}

// A sheet that loads with the Scan command costs the same time, and an
// answer not yet there times out a host that waits less than the paper
// needs; it still comes later.
TEST_F(FeederTest, APacedAnswerOutlastsAShortHostTimeoutAndStillComes) {
  SavePage("p.png", MakePage(20, 20, 1));
  Load(Scanner("sheets_per_minute = 120") + "[sheet]\nfront = p.png\n");  // a 125 ms pick
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 80, 80}});
  const auto asked = Clock::now();
  const Bytes ids = {0x00};
  ASSERT_EQ(host.Out(Host::Block({0x1B, 0, 0, 0, 1, 0})), 0);
  ASSERT_EQ(host.Out(ids), 0);
  Bytes status;
  EXPECT_EQ(host.In(13, &status, 20), LIBUSB_ERROR_TIMEOUT);
  EXPECT_EQ(host.In(13, &status, 5000), 0);
  ASSERT_EQ(status.size(), 13u);
  EXPECT_EQ(status[9], 0);
  EXPECT_GE(Clock::now() - asked, milliseconds(125));
  EXPECT_TRUE(ReadSide(host, 0x00, 0x8000).ended);
  EXPECT_GE(Clock::now() - asked, milliseconds(500)) << "the whole sheet took its half second";
}

TEST_F(FeederTest, PageEndOnAnExactMultipleOfTheBlockComesWithAnEmptyBlock) {
  SavePage("p.png", MakePage(64, 64, 1));  // 12288 bytes raw
  Load(Scanner() + "[sheet]\nfront = p.png\n");
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 256, 256}});
  Scan(host, {0x00});
  SideRead side = ReadSide(host, 0x00, 4096);
  EXPECT_TRUE(side.ended);
  EXPECT_EQ(side.blocks, 4);
  EXPECT_EQ(side.residue, 4096u);
  EXPECT_EQ(side.data.size(), 12288u);
}

// The last block has the full length asked: the rest of the side, then the
// scenario's fill, with the residue (the unfilled count) in the sense.
TEST_F(FeederTest, LastBlockCarriesTheRestAndTheResidue) {
  SavePage("p.png", MakePage(50, 10, 1));  // 1500 bytes raw
  for (int fill : {-1, 0xA5}) {
    SCOPED_TRACE(fill);
    Load(Scanner(fill < 0 ? "" : "last_block_fill = " + std::to_string(fill)) + "[sheet]\nfront = p.png\n");
    Host host = Open();
    SetWindows(host, {{0x00, 300, 300, 0, 0, 200, 40}});
    Scan(host, {0x00});
    Exchange first = host.Command(ReadCdb(0, 0, 1024), {}, 1024);
    EXPECT_EQ(first.status_byte(), 0);
    Exchange last = host.Command(ReadCdb(0, 0, 1024), {}, 1024);
    EXPECT_EQ(last.status_byte(), 2);
    EXPECT_EQ(last.data.size(), 1024u);
    const uint8_t padding = fill < 0 ? 0 : uint8_t(fill);
    EXPECT_EQ(std::count(last.data.begin() + 476, last.data.end(), padding), 1024 - 476)
        << "padding after the page's 476 last bytes";
    SenseData s = host.Sense();
    EXPECT_TRUE(s.eom);
    EXPECT_TRUE(s.ili);
    EXPECT_EQ(s.information, 1024u - 476u);
  }
}

TEST_F(FeederTest, BackSideNotReadyIsRefusedWithSenseThenServed) {
  SavePage("p.png", MakePage(20, 20, 1));
  Load(Scanner("back_not_ready = 2") + "[sheet]\nfront = p.png\nback = p.png\n");
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 80, 80}, {0x80, 300, 300, 0, 0, 80, 80}});
  Scan(host, {0x00, 0x80});
  EXPECT_EQ(host.Command(Ready(0x80, 0x1000)).status_byte(), 2);
  SenseData s = host.Sense();
  EXPECT_EQ(s.key, 3);
  EXPECT_EQ(s.ascq, 0x13);
  EXPECT_EQ(host.Command(Ready(0x00, 0x1000)).status_byte(), 0);
  EXPECT_EQ(host.Command(ReadCdb(0, 0x80, 0x1000), {}, 0x1000).status_byte(), 2);
  EXPECT_EQ(host.Sense().ascq, 0x13);
  EXPECT_EQ(host.Command(Ready(0x80, 0x1000)).status_byte(), 0);
  EXPECT_TRUE(ReadSide(host, 0x80, 0x1000).ended);
}

TEST_F(FeederTest, WindowResolutionAndAreaShapeTheImage) {
  cv::Mat page = MakePage(300, 400, 2);  // 1 x 1.333 inch at 300 dpi
  SavePage("p.png", page);
  cv::Mat half;
  cv::resize(page, half, cv::Size(150, 200), 0, 0, cv::INTER_AREA);
  cv::Mat wide(400, 350, CV_8UC3, cv::Scalar::all(255));
  page.copyTo(wide(cv::Rect(0, 0, 300, 400)));
  cv::Mat grey;
  cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  cv::Mat centred(400, 350, CV_8UC3, cv::Scalar::all(255));
  page.copyTo(centred(cv::Rect(25, 0, 300, 400)));

  struct Case {
    const char* what;
    WindowSpec window;
    cv::Mat expected;
    Info info;
  } cases[] = {
      {"150 dpi", {0x00, 150, 150, 0, 0, 1200, 1600}, half, {150, 200, 150, 200}},
      {"area inside the page", {0x00, 300, 300, 40, 80, 400, 400}, page(cv::Rect(10, 20, 100, 100)), {100, 100, 100, 100}},
      {"wider than the page", {0x00, 300, 300, 0, 0, 1400, 1600}, wide, {350, 400, 300, 400}},
      {"longer than the page stops at its end", {0x00, 300, 300, 0, 0, 1200, 151504}, page, {300, 400, 300, 400}},
      {"grey", {0x00, 300, 300, 0, 0, 1200, 1600, 2, 8}, grey, {300, 400, 300, 400}},
      // The feeder centres the sheet on the page width.
      {"centred on a wider page", {0x00, 300, 300, 0, 0, 1400, 1600, 5, 8, 0, 0, 1400}, centred, {350, 400, 300, 400}},
      {"centred on a narrower page", {0x00, 300, 300, 0, 0, 1000, 1600, 5, 8, 0, 0, 1000},
       page(cv::Rect(25, 0, 250, 400)), {250, 400, 250, 400}},
      {"left edge counted from the page's", {0x00, 300, 300, 120, 0, 800, 1600, 5, 8, 0, 0, 1400},
       centred(cv::Rect(30, 0, 200, 400)), {200, 400, 200, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A plain backing level, so that the page beside the sheet is exact.
    Load(Scanner("background = 255\n") + "[sheet]\nfront = p.png\n");
    Host host = Open();
    SetWindows(host, {c.window});
    Scan(host, {0x00});
    SideRead side = ReadSide(host, 0x00, 0x10000);
    ASSERT_TRUE(side.ended);
    EXPECT_EQ(side.data, Inverted(c.expected));
    Info info = ReadInfo(host, 0x00);
    EXPECT_EQ(info.pixels, c.info.pixels);
    EXPECT_EQ(info.lines, c.info.lines);
    EXPECT_EQ(info.detect_pixels, c.info.detect_pixels);
    EXPECT_EQ(info.detect_lines, c.info.detect_lines);
  }
}

// The device's white backing around the sheet: 250, the lamp's shadow (220)
// in the row above the sheet's leading edge (0.3 mm at 100 dpi), no shadow
// beside or below it. With automatic size the device reads 4 mm of it before
// and after the sheet and sends the whole window width, unless byte 2 bit 7
// of page 3C has the device cut the page to the paper itself.
TEST_F(FeederTest, AutomaticPageSizeSendsOnlyThePaperWhenThePageLengthPageAsksForIt) {
  cv::Mat page = MakePage(200, 100, 3);  // 2 x 1 inch at 100 dpi
  SavePage("p.png", page);
  struct Case {
    const char* what;
    Bytes length_page;
    uint32_t pixels, lines;
  } cases[] = {
      {"detected size", {0x3C, 0x06, 0x81, 0x80, 0x80, 0x00, 0, 0}, 200, 100},
      {"detected size, device-cut form of the fixed-backing models", {0x3C, 0x06, 0x84, 0x80, 0x00, 0xC0, 0, 0}, 200, 100},
      // 4 mm of backing before and after the sheet: 16 lines each at 100 dpi.
      {"full width, detected length", {0x3C, 0x06, 0x00, 0x80, 0x00, 0xC0, 0, 0}, 885, 132},
      {"full width, detected length (white-backing models)", {0x3C, 0x06, 0x04, 0x80, 0x00, 0xC0, 0, 0}, 885, 132},
      {"fixed size", {0x3C, 0x06, 0x00, 0x00, 0x00, 0x00, 0, 0}, 885, 100},
  };
  const uint8_t backing = 250, shadow = 220;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(Scanner() + "[sheet]\nfront = p.png\ndpi = 100\n");
    Host host = Open();
    Bytes list = Concat(Bytes(4, 0), c.length_page);
    ASSERT_EQ(host.Command({0x15, 0x10, 0, 0, 12, 0}, list).status_byte(), 0);
    SetWindows(host, {{0x00, 100, 100, 0, 0, 10624, 151504}});
    Scan(host, {0x00});
    SideRead side = ReadSide(host, 0x00, 0x10000);
    Info info = ReadInfo(host, 0x00);
    EXPECT_EQ(info.pixels, c.pixels);
    EXPECT_EQ(info.lines, c.lines);
    EXPECT_EQ(info.detect_pixels, 200u);
    EXPECT_EQ(info.detect_lines, c.lines);
    ASSERT_EQ(side.data.size(), std::size_t(c.pixels) * c.lines * 3);
    // The sheet starts after the backing read before it; the window names
    // no page width to centre on, so the sheet lies at its left edge.
    const std::size_t sheet_row = (c.lines - 100) / 2;
    const std::size_t row_bytes = std::size_t(c.pixels) * 3;
    auto at = [&](std::size_t row, std::size_t x) { return uint8_t(~side.data[row * row_bytes + 3 * x]); };
    if (sheet_row > 0) {
      EXPECT_EQ(at(0, 100), backing) << "backing before the sheet";
      EXPECT_EQ(at(sheet_row - 1, 100), shadow) << "the shadow along the leading edge";
      EXPECT_EQ(at(sheet_row + 100, 100), backing) << "no shadow after the trailing edge";
      EXPECT_EQ(at(c.lines - 1, 100), backing);
    }
    if (c.pixels > 200) {
      EXPECT_EQ(at(sheet_row + 50, 200), backing) << "no shadow beside the sheet";
      EXPECT_EQ(at(sheet_row + 50, c.pixels - 1), backing);
    }
    // Green follows the page's rows only, so it tells the row wherever across.
    EXPECT_EQ(side.data[(sheet_row + 50) * row_bytes + 100 * 3 + 1], uint8_t(~page.at<cv::Vec3b>(50, 100)[1]));
    EXPECT_EQ(side.data[sheet_row * row_bytes + 100 * 3 + 1], uint8_t(~page.at<cv::Vec3b>(0, 100)[1]))
        << "the sheet's first row is its own";
  }
}

// A sheet with nothing printed on its back, scanned on both sides with
// automatic size: the back is blank paper as long as the front (one sheet),
// not the window's whole page length.
TEST_F(FeederTest, TheBlankBackOfASheetIsAsLongAsItsFront) {
  SavePage("p.png", MakePage(200, 100, 3));  // 2 x 1 inch at 100 dpi
  const Bytes page_auto = {0x3C, 0x06, 0x00, 0x80, 0x00, 0xC0, 0, 0};
  Load(Scanner() + "[sheet]\nfront = p.png\ndpi = 100\n");
  Host host = Open();
  ASSERT_EQ(host.Command({0x15, 0x10, 0, 0, 12, 0}, Concat(Bytes(4, 0), page_auto)).status_byte(), 0);
  SetWindows(host, {{0x00, 100, 100, 0, 0, 10624, 151504}, {0x80, 100, 100, 0, 0, 10624, 151504}});
  Scan(host, {0x00, 0x80});
  const Info front = ReadInfo(host, 0x00), back = ReadInfo(host, 0x80);
  EXPECT_EQ(front.lines, 132u);  // the sheet and 4 mm of backing before and after it
  EXPECT_EQ(back.lines, front.lines);
  EXPECT_EQ(back.detect_pixels, front.detect_pixels);
  SideRead side = ReadSide(host, 0x80, 0x10000);
  ASSERT_EQ(side.data.size(), std::size_t(back.pixels) * back.lines * 3);
  EXPECT_EQ(uint8_t(~side.data[(std::size_t(16 + 50) * back.pixels + 100) * 3]), 255) << "blank paper";
}

// A scenario may give the sheet another shadow on the white backing: a rim
// all round it (1 mm of 200: 4 lines at 100 dpi above, below and beside),
// or none at all.
TEST_F(FeederTest, TheSheetsShadowOnTheWhiteBackingIsTheScenarios) {
  SavePage("p.png", MakePage(200, 100, 3));  // 2 x 1 inch at 100 dpi
  const Bytes page_auto = {0x3C, 0x06, 0x04, 0x80, 0x00, 0xC0, 0, 0};
  struct Case {
    const char* key;
    uint8_t above, below, beside;  // one line or pixel off the sheet
    uint8_t farther;               // five lines or pixels off it
  } cases[] = {
      {"backing_shadow = 1 200 outline\n", 200, 200, 200, 250},
      {"backing_shadow = 0 220 leading\n", 250, 250, 250, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Load(Scanner(c.key) + "[sheet]\nfront = p.png\ndpi = 100\n");
    Host host = Open();
    ASSERT_EQ(host.Command({0x15, 0x10, 0, 0, 12, 0}, Concat(Bytes(4, 0), page_auto)).status_byte(), 0);
    SetWindows(host, {{0x00, 100, 100, 0, 0, 10624, 151504}});
    Scan(host, {0x00});
    SideRead side = ReadSide(host, 0x00, 0x10000);
    ASSERT_EQ(side.data.size(), std::size_t(885) * 132 * 3);
    auto at = [&](std::size_t row, std::size_t x) { return uint8_t(~side.data[(row * 885 + x) * 3]); };
    const std::size_t top = 16, bottom = 115, right = 199;  // the sheet's first and last rows, last column
    EXPECT_EQ(at(top - 1, 100), c.above);
    EXPECT_EQ(at(top - 5, 100), c.farther);
    EXPECT_EQ(at(bottom + 1, 100), c.below);
    EXPECT_EQ(at(bottom + 5, 100), c.farther);
    EXPECT_EQ(at(60, right + 1), c.beside);
    EXPECT_EQ(at(60, right + 5), c.farther);
  }
}

// A sheet fed askew lies turned on the backing: its bounding box is what the
// device reads of it, the backing and the lamp's shadow show around it, and
// the back, seen from the other side, leans the other way.
TEST_F(FeederTest, AnAskewSheetLiesTurnedOnTheWhiteBacking) {
  SavePage("p.png", cv::Mat(100, 200, CV_8UC3, cv::Scalar::all(128)));  // 2 x 1 inch at 100 dpi
  const Bytes page_auto = {0x3C, 0x06, 0x04, 0x80, 0x00, 0xC0, 0, 0};
  Load(Scanner() + "[sheet]\nfront = p.png\nback = p.png\ndpi = 100\nskew = 5\n");
  Host host = Open();
  ASSERT_EQ(host.Command({0x15, 0x10, 0, 0, 12, 0}, Concat(Bytes(4, 0), page_auto)).status_byte(), 0);
  SetWindows(host, {{0x00, 100, 100, 0, 0, 10624, 151504}, {0x80, 100, 100, 0, 0, 10624, 151504}});
  Scan(host, {0x00, 0x80});
  for (uint8_t window : {uint8_t(0x00), uint8_t(0x80)}) {
    SCOPED_TRACE(int(window));
    SideRead side = ReadSide(host, window, 0x10000);
    const Info info = ReadInfo(host, window);
    // 200 x 100 turned by 5 degrees: a box of 208 x 118, 4 mm of backing
    // (16 lines) before and after it.
    EXPECT_EQ(info.detect_pixels, 208u);
    ASSERT_EQ(info.lines, 118u + 32);
    ASSERT_EQ(side.data.size(), std::size_t(info.pixels) * info.lines * 3);
    auto at = [&](int row, int x) { return int(uint8_t(~side.data[(std::size_t(row) * info.pixels + x) * 3])); };
    // The first row of the sheet in a column, and what lies just above it.
    auto top = [&](int x) {
      int row = 0;
      while (row < int(info.lines) && at(row, x) > 200) ++row;
      return row;
    };
    EXPECT_EQ(at(16 + 59, 104), 128) << "the sheet's middle";
    EXPECT_EQ(at(16, 2), 250) << "backing in the box's corner";
    EXPECT_EQ(at(16, 205), 250);
    const bool front = window == 0x00;
    // Counter-clockwise on the front: its top edge rises to the right.
    const int left = top(30), right = top(180);
    EXPECT_NEAR(front ? left - right : right - left, 150 * std::tan(5 * CV_PI / 180), 1.5);
    EXPECT_LE(at(left - 1, 30), 220) << "the lamp's shadow along the askew leading edge";
    EXPECT_EQ(at(left - 3, 30), 250);
    EXPECT_NEAR(at(left + 2, 30), 128, 1);
  }
}

TEST_F(FeederTest, LineartIsPackedHighBitFirstWithBlackSetOnTheWire) {
  cv::Mat page(2, 10, CV_8UC3, cv::Scalar::all(255));
  page(cv::Rect(0, 0, 3, 2)).setTo(cv::Scalar::all(0));     // black, black, black
  page(cv::Rect(8, 0, 1, 2)).setTo(cv::Scalar::all(100));   // below the threshold
  SavePage("p.png", page);
  Load(Scanner() + "[sheet]\nfront = p.png\n");
  Host host = Open();
  WindowSpec w{0x00, 300, 300, 0, 0, 40, 8, 0, 1};
  w.threshold = 128;
  SetWindows(host, {w});
  Scan(host, {0x00});
  SideRead side = ReadSide(host, 0x00, 64);
  EXPECT_EQ(side.data, (Bytes{0xE0, 0x80, 0xE0, 0x80}));
}

TEST_F(FeederTest, SimplexSheetScansABlankBack) {
  SavePage("p.png", MakePage(20, 20, 1));
  Load(Scanner() + "[sheet]\nfront = p.png\n");
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 80, 80}, {0x80, 300, 300, 0, 0, 80, 80}});
  Scan(host, {0x00, 0x80});
  SideRead back = ReadSide(host, 0x80, 0x1000);
  EXPECT_EQ(back.data, Bytes(20 * 20 * 3, 0x00)) << "white, inverted";
}

TEST_F(FeederTest, ColourDetectionScanReportsTheColourWindows) {
  SavePage("p.png", MakePage(20, 20, 1));
  Load(Scanner() + "[sheet]\nfront = p.png\nback = p.png\n");
  Host host = Open();
  WindowSpec lineart{0x01, 300, 300, 0, 0, 80, 80, 0, 1};
  WindowSpec back_lineart = lineart;
  back_lineart.id = 0x81;
  SetWindows(host, {{0x00, 300, 300, 0, 0, 80, 80}, lineart, {0x80, 300, 300, 0, 0, 80, 80}, back_lineart});
  EXPECT_EQ(host.Command(ReadCdb(0x82, 0, 8), {}, 8).status_byte(), 2) << "no detection scan yet";
  host.Sense();
  Scan(host, {0x00, 0x80, 0x01, 0x81});
  Exchange e = host.Command(ReadCdb(0x82, 0, 8), {}, 8);
  EXPECT_EQ(e.status_byte(), 0);
  EXPECT_EQ(e.data, (Bytes{0x88, 0, 0x00, 0x80, 0, 0, 0, 0}));
}

TEST_F(FeederTest, ScanNeedsItsWindowsAndPaper) {
  SavePage("p.png", MakePage(20, 20, 1));
  Load(Scanner() + "[sheet]\nfront = p.png\n");
  Host host = Open();
  SetWindows(host, {{0x00, 300, 300, 0, 0, 80, 80}});
  EXPECT_EQ(host.Command({0x1B, 0, 0, 0, 1, 0}, {0x80}).status_byte(), 2);
  SenseData s = host.Sense();
  EXPECT_EQ(s.asc, 0x2C);
  EXPECT_EQ(s.ascq, 0x02);
  Scan(host, {0x00});
  EXPECT_EQ(host.Command({0x1B, 0, 0, 0, 1, 0}, {0x00}).status_byte(), 2) << "the only sheet is used";
  EXPECT_EQ(host.Sense().ascq, 0x03);
}

TEST_F(FeederTest, GeneratedPagesComeFromTheInstalledGenerator) {
  SetPageGenerator([](const std::string& parameters, int dpi) {
    EXPECT_EQ(parameters, "width_mm=10 seed=4");
    EXPECT_EQ(dpi, 100);
    return cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  });
  Load(Scanner() + "[sheet]\nfront = generated: width_mm=10 seed=4\ndpi = 100\n");
  Host host = Open();
  SetWindows(host, {{0x00, 100, 100, 0, 0, 96, 96}});
  Scan(host, {0x00});
  SideRead side = ReadSide(host, 0x00, 0x1000);
  SetPageGenerator(nullptr);
  ASSERT_EQ(side.data.size(), 8u * 8 * 3);
  EXPECT_EQ(side.data[0], uint8_t(~1));
  EXPECT_EQ(side.data[2], uint8_t(~3));
}

TEST_F(FeederTest, BuiltinGeneratorDrawsTheAskedSize) {
  cv::Mat page = BuiltinGeneratedPage("width_mm=25.4 height_mm=50.8 seed=3", 200);
  EXPECT_EQ(page.cols, 200);
  EXPECT_EQ(page.rows, 400);
  EXPECT_EQ(page.type(), CV_8UC3);
  EXPECT_THROW(BuiltinGeneratedPage("width_mm", 200), std::runtime_error);
  EXPECT_EQ(page.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255)) << "white paper by default";
  const cv::Mat tinted = BuiltinGeneratedPage("width_mm=25.4 height_mm=50.8 seed=3 paper=225", 200);
  EXPECT_EQ(tinted.at<cv::Vec3b>(0, 0), cv::Vec3b(225, 225, 225));
  EXPECT_THROW(BuiltinGeneratedPage("paper=256", 200), std::runtime_error);
}

}  // namespace
}  // namespace dravosim::testing
