#pragma once
// An input stream for the C++ unit tests that hands out its text in refills
// of `piece` bytes, so that lines, tokens and records cross buffer
// boundaries where a test wants. It cannot seek, as standard input.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "system/byte_stream.h"

namespace kxtest {

class ChoppedStream : public KxPlatform::kxistream {
 public:
  ChoppedStream(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) { end_flag_ = false; }
  bool Fill() override {
    if (pos_ >= text_.size()) {
      end_flag_ = true;
      return false;
    }
    const size_t k = std::min(piece_, text_.size() - pos_);
    offset_ += cur_ - beg_;
    std::memcpy(buf_, text_.data() + pos_, k);
    pos_ += k;
    cur_ = beg_ = buf_;
    end_ = buf_ + k;
    return true;
  }

 private:
  std::string text_;
  size_t piece_;
  size_t pos_ = 0;
};

}  // namespace kxtest
