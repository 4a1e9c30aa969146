/*
 * Shrinks camera pictures for display and analysis, and recycles the frames that carry them. The
 * size is settled first, then PreviewScaler::make scales to it. Its first halving can go on to
 * AnalysisReducer::make, which must read it before the scaler's next picture overwrites it. Both
 * use halve, each with its own scratch buffers. FramePool lends frames through shared pointers
 * whose deleter brings them back.
 */
#include "core/camera/frame.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace kestro {

cv::Size fit_size(cv::Size box, cv::Size image) {
    if (box.width <= 0 || box.height <= 0 || image.width <= 0 || image.height <= 0)
        return {};
    // Compared in integers: the wider of the two decides which side fills.
    const auto image_w_box_h = static_cast<std::int64_t>(image.width) * box.height;
    const auto box_w_image_h = static_cast<std::int64_t>(box.width) * image.height;
    // For a 1920x1080 image in an 800x600 box, 1152000 > 864000, so the width fills and the height
    // is (864000 + 960) / 1920 = 450.
    if (image_w_box_h > box_w_image_h) {
        const auto height = static_cast<int>(
            (static_cast<std::int64_t>(box.width) * image.height + image.width / 2) / image.width);
        return {box.width, std::max(height, 1)};
    }
    const auto width = static_cast<int>(
        (static_cast<std::int64_t>(box.height) * image.width + image.height / 2) / image.height);
    return {std::max(width, 1), box.height};
}

namespace {

cv::Size half(cv::Size size) {
    return {size.width / 2, size.height / 2};
}

bool fits(cv::Size size, cv::Size box) {
    return size.width <= box.width && size.height <= box.height;
}

}  // namespace

cv::Size preview_size(cv::Size box, cv::Size camera) {
    const cv::Size fit = fit_size(box, camera);
    if (fit.empty())
        return fit;
    cv::Size halved = camera;
    while (!fits(halved, box) && !halved.empty())
        halved = half(halved);
    // Camera 1920x1080 in a 1000x600 box: the fit is 1000x563 and one halving gives 960x540,
    // within a tenth on both sides, so it wins. In an 800x600 box the halving falls to 480x270, so
    // the 800x450 fit is used.
    if (!halved.empty() && halved.width * 10 >= fit.width * 9 &&
        halved.height * 10 >= fit.height * 9)
        return halved;
    return fit;
}

int PreviewScaler::halvings(cv::Size from, cv::Size to) {
    int count = 0;
    // The checks on `to` also end the loop: with a zero target the size comparisons would hold
    // forever.
    while (to.width > 0 && to.height > 0 && from.width * 2 >= to.width * 3 &&
           from.height * 2 >= to.height * 3) {
        from = half(from);
        ++count;
    }
    return count;
}

cv::Mat halve(const cv::Mat& bgr, int times, cv::Mat (&buffers)[2]) {
    cv::Mat source = bgr;
    for (int i = 0; i < times; ++i) {
        const cv::Size halved = half(source.size());
        // Alternating buffers keeps each resize from writing into the picture it is reading.
        cv::Mat& into = buffers[i % 2];
        cv::resize(source(cv::Rect(0, 0, halved.width * 2, halved.height * 2)), into, halved, 0, 0,
                   cv::INTER_AREA);
        source = into;
    }
    return source;
}

void PreviewScaler::make(const cv::Mat& bgr, cv::Size size, bool mirror, cv::Mat& out,
                         cv::Mat* first_half) {
    const int times = halvings(bgr.size(), size);
    cv::Mat source = halve(bgr, times, halved_);
    if (first_half != nullptr) {
        // The third halving goes into the first one's buffer again.
        *first_half = times >= 1 && times <= 2 ? halved_[0] : cv::Mat();
    }
    if (source.size() != size) {
        // Converted before the bilinear step: OpenCV resizes four channels
        // on a faster path than three (640x480 to 560x420: a fifth less).
        cv::cvtColor(source, wide_, cv::COLOR_BGR2BGRA);
        cv::resize(wide_, out, size, 0, 0, cv::INTER_LINEAR);
    } else {
        cv::cvtColor(source, out, cv::COLOR_BGR2BGRA);
    }
    if (mirror)
        cv::flip(out, out, 1);  // in place
}

void AnalysisReducer::make(const cv::Mat& picture, cv::Mat& grey, const cv::Mat& first_half) {
    int times = 0;
    // A width of 1920 gives two halvings to 480, leaving the bilinear step to reach 320; 1280
    // lands on 320 by halving alone.
    while ((picture.cols >> times) >= ANALYSIS_WIDTH * 2)
        ++times;
    cv::Mat source = picture;
    if (times > 0 && !first_half.empty()) {
        source = first_half;
        --times;
    }
    source = halve(source, times, halved_);
    if (source.cols > ANALYSIS_WIDTH) {
        const int height = std::max(1, source.rows * ANALYSIS_WIDTH / source.cols);
        cv::resize(source, small_, cv::Size(ANALYSIS_WIDTH, height), 0, 0, cv::INTER_LINEAR);
        source = small_;
    }
    if (source.channels() == 1) {
        // A real copy: sharing the header would let later pictures overwrite a delivered one.
        source.copyTo(grey);
    } else {
        cv::cvtColor(source, grey,
                     source.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    }
}

std::shared_ptr<FramePool> FramePool::create(std::size_t kept) {
    return std::shared_ptr<FramePool>(new FramePool(kept));
}

std::shared_ptr<CameraFrame> FramePool::acquire() {
    std::unique_ptr<CameraFrame> frame;
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            // A reused frame still carries its old number, preview and analysis, so the caller
            // must set or clear them.
            frame = std::move(free_.back());
            free_.pop_back();
        } else {
            ++allocated_;
        }
    }
    if (!frame)
        frame = std::make_unique<CameraFrame>();
    // Held weakly, so frames in flight don't keep the pool alive; once it is gone they are simply
    // deleted.
    std::weak_ptr<FramePool> pool = weak_from_this();
    return std::shared_ptr<CameraFrame>(frame.release(), [pool](CameraFrame* done) {
        if (const auto owner = pool.lock()) {
            owner->give_back(done);
        } else {
            delete done;
        }
    });
}

void FramePool::give_back(CameraFrame* frame) {
    // Declared before the lock, so a surplus frame is freed after the mutex is released.
    std::unique_ptr<CameraFrame> owned(frame);
    // The camera's buffer goes back to the camera now, not when the pool
    // reuses this frame; the frame's own buffers are kept for reuse.
    if (owned->source_buffer) {
        // The picture goes first because it may lie over the source's buffer.
        owned->picture.release();
        owned->source_buffer.reset();
    }
    std::lock_guard lock(mutex_);
    if (free_.size() < kept_) {
        free_.push_back(std::move(owned));
    } else {
        --allocated_;
    }
}

std::size_t FramePool::allocated() const {
    std::lock_guard lock(mutex_);
    return allocated_;
}

}  // namespace kestro
