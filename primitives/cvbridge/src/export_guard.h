// No exception leaves an export: OpenCV failures become status codes here.
#pragma once

#include <new>

#include <opencv2/core.hpp>

#include "cvbridge/ipp_types.h"

template <typename Work>
IppStatus GuardStatus(Work&& work) noexcept
{
    try {
        return work();
    } catch (const cv::Exception& e) {
        return e.code == cv::Error::StsNoMem ? ippStsNoMemErr : ippStsBadArgErr;
    } catch (const std::bad_alloc&) {
        return ippStsNoMemErr;
    } catch (...) {
        return ippStsBadArgErr;
    }
}
