/*
 * Supplies the page image for one side of a sheet: none, one read from a file, or one drawn from a
 * parameter string. LoadSide picks the source, and a generator installed through SetPageGenerator
 * takes the place of the built-in drawing. That generator is shared by all callers, so it is read
 * and replaced under a mutex. Unusable input is reported by throwing std::runtime_error.
 */
#include "dravosim/page_source.h"

#include "render_cache.h"

#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "imagecodec/image_file.h"

namespace dravosim {
namespace {

std::mutex g_generator_mutex;
PageGenerator g_generator;

// Splits on whitespace, so a value cannot contain spaces. A repeated key keeps its last value, and
// a key nobody asks for is silently ignored.
std::map<std::string, double> KeyValues(const std::string& parameters) {
  std::map<std::string, double> values;
  std::istringstream in(parameters);
  std::string token;
  while (in >> token) {
    std::size_t eq = token.find('=');
    if (eq == std::string::npos) throw std::runtime_error("generated page: expected key=value, got " + token);
    try {
      values[token.substr(0, eq)] = std::stod(token.substr(eq + 1));
    } catch (const std::exception&) {
      throw std::runtime_error("generated page: bad number in " + token);
    }
  }
  return values;
}

double Get(const std::map<std::string, double>& values, const char* key, double fallback) {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

}  // namespace

void SetPageGenerator(PageGenerator generator) {
  {
    std::lock_guard<std::mutex> lock(g_generator_mutex);
    g_generator = std::move(generator);
  }
  // Pages drawn by the previous generator must not be served from the cache. The lock is already
  // released here, so the two mutexes are never nested.
  ClearRenderCache();
}

cv::Mat BuiltinGeneratedPage(const std::string& parameters, int dpi) {
  auto values = KeyValues(parameters);
  double width_mm = Get(values, "width_mm", 210), height_mm = Get(values, "height_mm", 297);
  if (width_mm < 1 || height_mm < 1 || width_mm > 2000 || height_mm > 10000)
    throw std::runtime_error("generated page: size out of range");
  // At 300 dpi the default 210 x 297 mm gives 2480 x 3508 pixels.
  int cols = int(std::lround(width_mm / 25.4 * dpi));
  int rows = int(std::lround(height_mm / 25.4 * dpi));
  bool colour = Get(values, "colour", 1) != 0;
  cv::RNG rng(uint64_t(Get(values, "seed", 1)));
  const double paper = Get(values, "paper", 255);
  if (paper < 0 || paper > 255) throw std::runtime_error("generated page: paper level out of range");
  cv::Mat page(rows, cols, CV_8UC3, cv::Scalar::all(paper));
  // Text-like bars with a margin, then a few blocks.
  int margin = std::max(1, cols / 12), line_height = std::max(2, dpi / 12);
  // With 2480 columns at 300 dpi the margin is 206, and bars 25 high start every 50 rows. The
  // max() on the length keeps the random range non-empty on tiny pages.
  for (int y = margin; y + line_height < rows - margin; y += line_height * 2) {
    int length = rng.uniform(cols / 3, std::max(cols / 3 + 1, cols - 2 * margin));
    cv::rectangle(page, cv::Rect(margin, y, length, line_height), cv::Scalar(20, 20, 20), cv::FILLED);
  }
  for (int i = 0; i < 3; ++i) {
    // Colour takes three draws and grey one, so the same seed puts the blocks elsewhere in the two
    // modes, while the bars above agree.
    cv::Scalar c = colour ? cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256))
                          : cv::Scalar::all(rng.uniform(60, 200));
    int w = std::max(1, cols / 5), h = std::max(1, rows / 10);
    cv::rectangle(page, cv::Rect(rng.uniform(0, std::max(1, cols - w)), rng.uniform(0, std::max(1, rows - h)), w, h),
                  c, cv::FILLED);
  }
  return page;
}

cv::Mat LoadSide(const SideSource& side, int dpi) {
  switch (side.kind) {
    case SideSource::Kind::kNone:
      return cv::Mat();
    case SideSource::Kind::kFile: {
      cv::Mat image = imagecodec::ReadImageFile(side.path, imagecodec::FileLayout::Bgr);
      if (image.empty()) throw std::runtime_error("cannot read page image " + side.path);
      return image;
    }
    case SideSource::Kind::kGenerated: {
      PageGenerator generator;
      {
        std::lock_guard<std::mutex> lock(g_generator_mutex);
        generator = g_generator;
      }
      // Runs on a copy, outside the lock, so a slow generator holds up nobody and may itself call
      // SetPageGenerator.
      cv::Mat page = generator ? generator(side.parameters, dpi) : BuiltinGeneratedPage(side.parameters, dpi);
      // RenderSide works on three-channel pixels.
      if (page.channels() == 1) cv::cvtColor(page, page, cv::COLOR_GRAY2BGR);
      return page;
    }
  }
  return cv::Mat();
}

}  // namespace dravosim
