#pragma once
// A list of text lines kept in one character buffer: a line costs its
// characters and four bytes, not a string object and a heap block of its own.
// Lines are read as string_views, valid until the list changes. A line can be
// written in place (Room, then EndLine), with no copy of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

class TextLines {
 public:
  TextLines() = default;
  TextLines(const TextLines& other) : ends_(other.ends_) { CopyText(other); }
  TextLines& operator=(const TextLines& other) {
    if (this != &other) {
      ends_ = other.ends_;
      used_ = 0;
      CopyText(other);
    }
    return *this;
  }
  TextLines(TextLines&& other) noexcept
      : text_(std::move(other.text_)),
        capacity_(std::exchange(other.capacity_, 0)),
        used_(std::exchange(other.used_, 0)),
        ends_(std::move(other.ends_)) {
    other.ends_.clear();
  }
  TextLines& operator=(TextLines&& other) noexcept {
    text_ = std::move(other.text_);
    capacity_ = std::exchange(other.capacity_, 0);
    used_ = std::exchange(other.used_, 0);
    ends_ = std::move(other.ends_);
    other.ends_.clear();
    return *this;
  }
  TextLines(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) push_back(line);
  }
  explicit TextLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) push_back(line);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

  std::string_view operator[](std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_.get() + from, ends_[i] - from);
  }
  // Where line i ends in chars().
  std::size_t LineEnd(std::size_t i) const { return ends_[i]; }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  std::string_view at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("TextLines::at");
    return (*this)[i];
  }

  void push_back(std::string_view line) {
    char* at = Room(line.size());
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    EndLine(at + line.size());
  }
  void emplace_back(std::string_view line = {}) { push_back(line); }
  // A line written in place: Room(n) gives room for n characters after the
  // last line; write the line there and call EndLine with the end of what
  // was written. A later Room keeps what was written so far (at the same
  // distance from the new pointer) and may move it. Nothing else may change
  // the list in between.
  char* Room(std::size_t n) {
    if (capacity_ - used_ < n) Grow(n);
    return text_.get() + used_;
  }
  void EndLine(const char* end) {
    used_ = static_cast<std::size_t>(end - text_.get());
    ends_.push_back(static_cast<std::uint32_t>(used_));
  }
  // Appends to the last line (there must be one).
  void append_to_last(std::string_view more) {
    char* at = Room(more.size());
    if (!more.empty()) std::memcpy(at, more.data(), more.size());
    used_ += more.size();
    ends_.back() = static_cast<std::uint32_t>(used_);
  }
  void pop_back() {
    ends_.pop_back();
    used_ = ends_.empty() ? 0 : ends_.back();
  }

  void clear() {
    used_ = 0;
    ends_.clear();
  }
  // Gives the memory back as well.
  void release() {
    text_.reset();
    capacity_ = used_ = 0;
    std::vector<std::uint32_t>().swap(ends_);
  }
  void reserve(std::size_t lines, std::size_t chars) {
    ends_.reserve(lines);
    if (chars > capacity_) Grow(chars - used_);
  }
  // Takes over text written at Room() of an empty list: its first n
  // characters hold all lines one after the other, and ends the end of each
  // line in it (nondecreasing, the last one n).
  void adopt_written(std::size_t n, std::vector<std::uint32_t> ends) {
    if (n > UINT32_MAX || n > capacity_) throw std::length_error("text too large");
    used_ = n;
    ends_ = std::move(ends);
  }
  // Gives back the room behind the last line. The table of line ends is
  // made anew only where it has much room to give back: making it anew holds
  // it twice for a moment.
  void shrink_to_fit() {
    if (ends_.capacity() - ends_.size() > ends_.size() / 8) ends_.shrink_to_fit();
    if (used_ == capacity_ || used_ == 0) return;
    if (char* shrunk = static_cast<char*>(std::realloc(text_.get(), used_))) {
      (void)text_.release();
      text_.reset(shrunk);
      capacity_ = used_;
    }
  }
  // Puts texts[j] in front of line before[j] (before[j] == size(): at the
  // end), for `before` in ascending order; texts for one line keep their
  // order. Every line moves once, in place: no second buffer.
  template <class Texts>
  void insert_before(const std::vector<std::uint32_t>& before, const Texts& texts) {
    const std::size_t k = before.size();
    if (k == 0) return;
    const std::size_t n = size();
    std::size_t added = 0;
    for (std::size_t j = 0; j < k; ++j) added += std::string_view(texts[j]).size();
    Room(added);
    used_ += added;
    ends_.resize(n + k);
    char* const text = text_.get();
    std::size_t charShift = added, lineShift = k, lineEnd = n;
    for (std::size_t j = k; j-- > 0;) {
      const std::size_t b = before[j];
      const std::size_t from = b == 0 ? 0 : ends_[b - 1];
      const std::size_t to = lineEnd == 0 ? 0 : ends_[lineEnd - 1];
      if (to > from) std::memmove(text + from + charShift, text + from, to - from);
      for (std::size_t i = lineEnd; i-- > b;) ends_[i + lineShift] = static_cast<std::uint32_t>(ends_[i] + charShift);
      const std::string_view t(texts[j]);
      charShift -= t.size();
      --lineShift;
      if (!t.empty()) std::memcpy(text + from + charShift, t.data(), t.size());
      ends_[b + lineShift] = static_cast<std::uint32_t>(from + charShift + t.size());
      lineEnd = b;
    }
  }

  // Puts texts[j] in place of line rows[j], for `rows` in ascending order
  // (none twice). Where the lines only grow or only shrink up to each
  // replaced one (as when one name stands in each of them), every line after
  // the first replaced one moves once, in place; else the text is made anew.
  template <class Texts>
  void replace_lines(const std::vector<std::uint32_t>& rows, const Texts& texts) {
    const std::size_t k = rows.size();
    if (k == 0) return;
    const std::size_t n = size();
    // What each replaced line starts and ends at now, and the change of the
    // text's length up to each.
    std::vector<std::uint32_t> from(k), to(k);
    std::vector<std::int64_t> grown(k);
    bool allUp = true, allDown = true;
    std::int64_t delta = 0;
    for (std::size_t j = 0; j < k; ++j) {
      const std::uint32_t r = rows[j];
      if (r >= n || (j > 0 && r <= rows[j - 1])) throw std::out_of_range("TextLines::replace_lines");
      from[j] = r == 0 ? 0 : ends_[r - 1];
      to[j] = ends_[r];
      delta += static_cast<std::int64_t>(std::string_view(texts[j]).size()) - (to[j] - from[j]);
      grown[j] = delta;
      allUp = allUp && delta >= 0;
      allDown = allDown && delta <= 0;
    }
    if (delta > 0 && static_cast<std::uint64_t>(delta) > UINT32_MAX - used_) throw std::length_error("text too large");
    if (!allUp && !allDown) {
      TextLines made;
      made.reserve(n, static_cast<std::size_t>(static_cast<std::int64_t>(used_) + delta));
      for (std::size_t i = 0, j = 0; i < n; ++i) {
        if (j < k && rows[j] == i)
          made.push_back(std::string_view(texts[j++]));
        else
          made.push_back((*this)[i]);
      }
      *this = std::move(made);
      return;
    }
    if (delta > 0) Room(static_cast<std::size_t>(delta));
    char* const text = text_.get();
    // The lines after replaced line j (up to the next one) move by grown[j].
    const auto moveAfter = [&](std::size_t j) {
      const std::uint32_t end = j + 1 < k ? from[j + 1] : static_cast<std::uint32_t>(used_);
      const std::int64_t shift = grown[j];
      if (end > to[j] && shift != 0) std::memmove(text + to[j] + shift, text + to[j], end - to[j]);
      const std::size_t last = j + 1 < k ? rows[j + 1] : n;
      for (std::size_t i = rows[j] + 1; i < last; ++i) ends_[i] = static_cast<std::uint32_t>(ends_[i] + shift);
    };
    const auto put = [&](std::size_t j) {
      const std::string_view t(texts[j]);
      const std::int64_t shift = j == 0 ? 0 : grown[j - 1];
      if (!t.empty()) std::memcpy(text + from[j] + shift, t.data(), t.size());
      ends_[rows[j]] = static_cast<std::uint32_t>(from[j] + shift + static_cast<std::int64_t>(t.size()));
    };
    if (allDown) {
      for (std::size_t j = 0; j < k; ++j) put(j), moveAfter(j);
    } else {
      for (std::size_t j = k; j-- > 0;) moveAfter(j), put(j);
    }
    used_ = static_cast<std::size_t>(static_cast<std::int64_t>(used_) + delta);
  }

  // All lines one after the other, without line ends.
  std::string_view chars() const { return {text_.get(), used_}; }

  std::vector<std::string> ToStrings() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
  }

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const TextLines* l, std::size_t i) : l_(l), i_(i) {}
    std::string_view operator*() const { return (*l_)[i_]; }
    std::string_view operator[](difference_type n) const { return (*l_)[i_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto t = *this;
      ++i_;
      return t;
    }
    const_iterator& operator--() {
      --i_;
      return *this;
    }
    const_iterator operator--(int) {
      auto t = *this;
      --i_;
      return t;
    }
    const_iterator& operator+=(difference_type n) {
      i_ += static_cast<std::size_t>(n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      i_ -= static_cast<std::size_t>(n);
      return *this;
    }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.i_ == b.i_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.i_ <=> b.i_; }

   private:
    const TextLines* l_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  friend bool operator==(const TextLines& a, const TextLines& b) {
    return a.ends_ == b.ends_ && a.chars() == b.chars();
  }
  friend bool operator==(const TextLines& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  TextLines& operator=(const std::vector<std::string>& lines) {
    clear();
    for (const std::string& line : lines) push_back(line);
    return *this;
  }

 private:
  // Makes room for n more characters after the first used_; what is written
  // stays. Room that is reserved and not written takes no memory.
  void Grow(std::size_t n) {
    if (n > UINT32_MAX - used_) throw std::length_error("text too large");
    const std::size_t capacity = std::max(used_ + n, 2 * capacity_);
    char* grown = static_cast<char*>(std::realloc(text_.get(), capacity));
    if (grown == nullptr) throw std::bad_alloc();
    (void)text_.release();
    text_.reset(grown);
    capacity_ = capacity;
  }
  void CopyText(const TextLines& other) {
    if (other.used_ > capacity_) Grow(other.used_ - used_);
    if (other.used_ != 0) std::memcpy(text_.get(), other.text_.get(), other.used_);
    used_ = other.used_;
  }
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };

  // The lines' characters are text_[0, used_); the rest, up to capacity_, is
  // room for the next.
  std::unique_ptr<char, Free> text_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::vector<std::uint32_t> ends_;  // end of each line in text_
};

// How a listing line is shown (in the window, on standard output): a line
// that carries its own CR LF (RETFIE, RETURN) shows as itself and an empty line
// after it; a CR not followed by LF stays.
//
// Writes the shown text of `line` and its line end at out, which has room for
// line.size() + 1 characters, and returns the end of what was written.
inline char* PutShownLine(char* out, std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
    *out++ = line[i];
  }
  *out++ = '\n';
  return out;
}

// Appends the shown text of `line` and its line end to out.
inline void AppendShownLine(std::string& out, std::string_view line) {
  if (line.find('\r') == std::string_view::npos) {
    out += line;
    out += '\n';
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + line.size() + 1);
  out.resize(static_cast<std::size_t>(PutShownLine(out.data() + at, line) - out.data()));
}

// Writes the shown text of lines[next], lines[next + 1]... with their line
// ends at out, as many whole lines as fit in `room` characters, and moves
// next past them. Returns the number of characters written: 0 when
// lines[next] alone needs more room than that.
inline std::size_t PutShownLines(const TextLines& lines, std::size_t& next, char* out, std::size_t room) {
  char* p = out;
  std::size_t from = next == 0 ? 0 : lines.LineEnd(next - 1);
  // Lines without a CR, nearly all, are copied as they are. The lines that
  // fit lie within the first `room` characters from here.
  const std::string_view all = lines.chars().substr(0, std::min(lines.chars().size(), from + room));
  std::size_t cr = all.find('\r', from);
  for (; next < lines.size(); ++next) {
    const std::size_t to = lines.LineEnd(next);
    if (to - from + 1 > room - static_cast<std::size_t>(p - out)) break;
    if (cr < to) {
      p = PutShownLine(p, all.substr(from, to - from));
      cr = all.find('\r', to);
    } else if (to - from <= 64 && from + 64 <= all.size() && room - static_cast<std::size_t>(p - out) >= 64) {
      // A short line, as most are: copied in one move of fixed size.
      std::memcpy(p, all.data() + from, 64);
      p += to - from;
      *p++ = '\n';
    } else {
      if (to > from) std::memcpy(p, all.data() + from, to - from);
      p += to - from;
      *p++ = '\n';
    }
    from = to;
  }
  return static_cast<std::size_t>(p - out);
}

// Takes a large text a block of lines at a time, in order, so that it is
// never held whole.
using LineBlockSink = std::function<void(const TextLines& block)>;

}  // namespace tolvane
