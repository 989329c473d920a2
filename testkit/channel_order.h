// Byte order of the three samples of a colour pixel.
#pragma once

namespace testkit {

// OpenCV keeps colour images as BGR; scanners and C image APIs usually hand
// over RGB. Every colour cv::Mat in testkit says which one it holds.
enum class ChannelOrder { RGB, BGR };

}  // namespace testkit
