#include "core/line_assembler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mrv {

LineAssembler::LineAssembler(std::function<void(const LogBatch&)> sink, const CodePage& cp)
    : sink_(std::move(sink)), cp_(&cp) {
  for (int c = 0; c < 256; ++c)
    plain_[c] = !cp.IsLeadByte(static_cast<unsigned char>(c)) && c != 0 && c != 8 && c != 10 &&
                c != 13 && c != 26;
}

void LineAssembler::Feed(std::string_view bytes) {
  filter_.Feed(bytes, *this);
  Deliver();
}

void LineAssembler::AppendOutputChar(unsigned char byte) {
  const char c = static_cast<char>(byte);
  filter_.Feed(std::string_view(&c, 1), *this);
}

// Entries at or past the current column cover no text yet, so the new style replaces them: red and
// then green at column 5 leaves only (5, green). At column 0 this empties the list, and the new
// entry keeps the first one at column 0.
void LineAssembler::OnStyle(const TextStyle& style) {
  const int col = log_line_len_;
  while (!line_styles_.empty() && line_styles_.back().first >= col) line_styles_.pop_back();
  if (line_styles_.empty() || !(line_styles_.back().second == style))
    line_styles_.emplace_back(col, style);
}

void LineAssembler::OnText(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    if (pending_len_ == 0) {
      // A run of bytes that are characters of their own goes in at once, as far as the line
      // has room: what AppendOutputChar would do byte by byte.
      const size_t limit = std::min(n, i + static_cast<size_t>(kLogLineMax - log_line_len_));
      size_t j = i;
      // Printable ASCII, the bulk of any build's output, eight bytes at a time: a word whose
      // bytes are all 0x20 to 0x7F is plain in every code page.
      for (uint64_t w; j + 8 <= limit; j += 8) {
        std::memcpy(&w, bytes.data() + j, 8);
        if (((w - 0x2020202020202020u) | w) & 0x8080808080808080u) break;
      }
      while (j < limit && plain_[static_cast<unsigned char>(bytes[j])]) ++j;
      if (j > i) {
        std::memcpy(log_line_buf_.data() + log_line_len_, bytes.data() + i, j - i);
        log_line_len_ += static_cast<int>(j - i);
        if (log_line_len_ == kLogLineMax) Flush(true);
        i = j;
        continue;
      }
    }
    Assemble(static_cast<unsigned char>(bytes[i++]));
  }
}

void LineAssembler::Assemble(unsigned char byte) {
  if (pending_len_ > 0) {
    if (cp_->kind() != CodePageKind::Utf8) {
      // A double-byte character takes its second byte whatever its value.
      pending_[1] = byte;
      StoreChar(pending_.data(), 2);
      pending_len_ = 0;
      return;
    }
    if ((byte & 0xC0) == 0x80) {
      pending_[pending_len_++] = byte;
      if (pending_len_ == pending_need_) {
        StoreChar(pending_.data(), pending_len_);
        pending_len_ = 0;
      }
      return;
    }
    // Not a continuation byte: the character was cut short. Keep what came, in one piece, and
    // take this byte on its own (it may be a line end).
    StorePending();
  }
  if (cp_->IsLeadByte(byte)) {
    pending_[0] = byte;
    pending_len_ = 1;
    pending_need_ = static_cast<int>(cp_->LeadLength(byte));
    return;
  }
  switch (byte) {
    case 13:
      FlushLogLine();
      return;
    case 8:
      if (log_line_len_ > 0) {
        --log_line_len_;
        // A style change after the dropped byte now starts where it stood.
        if (line_styles_.back().first > log_line_len_) {
          // Taken as a copy, because OnStyle pops the entry a reference would point into.
          const TextStyle current = line_styles_.back().second;
          OnStyle(current);
        }
      }
      return;
    case 0:
    case 10:
    case 26:
      return;
    default:
      StoreChar(&byte, 1);
  }
}

void LineAssembler::StorePending() {
  StoreChar(pending_.data(), pending_len_);
  pending_len_ = 0;
}

void LineAssembler::StoreChar(const unsigned char* bytes, int n) {
  // At length 79 a two-byte character would make 81, so the 79 bytes go out as a cut line and the
  // character starts the next one.
  if (log_line_len_ + n > kLogLineMax) Flush(true);
  std::memcpy(log_line_buf_.data() + log_line_len_, bytes, n);
  log_line_len_ += n;
  if (log_line_len_ == kLogLineMax) Flush(true);
}

void LineAssembler::Flush(bool cut) {
  const size_t start = batch_.size();
  log_line_buf_[log_line_len_] = '\r';
  log_line_buf_[log_line_len_ + 1] = '\n';
  log_line_buf_[log_line_len_ + 2] = '\0';
  // The length plus 2 takes in CR and LF but leaves the NUL out of the batch.
  batch_.append(log_line_buf_.data(), log_line_len_ + 2);
  if (cut) batch_cuts_.push_back(start);
  // A line with one plain style has no runs to record, and its style list already suits the next
  // line.
  if (line_styles_.size() > 1 || !line_styles_.front().second.IsPlain()) {
    for (size_t k = 0; k < line_styles_.size(); ++k) {
      const auto& [col, style] = line_styles_[k];
      const int end = k + 1 < line_styles_.size() ? line_styles_[k + 1].first : log_line_len_;
      const int b = std::min(col, log_line_len_), e = std::min(end, log_line_len_);
      // Columns become offsets in the batch: with start 82, red from column 2 to 5 gives 84 to 87.
      // A style that begins at the line's end covers nothing here and is only carried over.
      if (b < e && !style.IsPlain()) batch_styles_.push_back({start + b, start + e, style});
    }
    const TextStyle current = line_styles_.back().second;
    line_styles_.assign(1, {0, current});
  }
  log_line_len_ = 0;
}

void LineAssembler::Deliver() {
  if (batch_.empty()) return;
  sink_(LogBatch{batch_, batch_styles_, batch_cuts_});
  batch_.clear();
  batch_styles_.clear();
  batch_cuts_.clear();
}

void LineAssembler::Reset() {
  log_line_len_ = 0;
  pending_len_ = 0;
  batch_.clear();
  batch_styles_.clear();
  batch_cuts_.clear();
  filter_.Reset();
  // The list must hold one entry even when plain, since Flush reads front() and back() without a
  // test.
  line_styles_.assign(1, {0, TextStyle()});
}

}  // namespace mrv
