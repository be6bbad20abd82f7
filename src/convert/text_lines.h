#pragma once
// A list of text lines kept in one character buffer: a line costs its
// characters and four bytes, not a string object and a heap block of its own.
// Lines are read as string_views, valid until the list changes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class TextLines {
 public:
  TextLines() = default;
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
    return std::string_view(text_.data() + from, ends_[i] - from);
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
    if (text_.size() + line.size() > UINT32_MAX) throw std::length_error("text too large");
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  void emplace_back(std::string_view line = {}) { push_back(line); }
  // A line written in place: append its characters to the text that
  // start_line() returns, then call end_line(). Nothing else may change the
  // list in between.
  std::string& start_line() { return text_; }
  void end_line() {
    if (text_.size() > UINT32_MAX) throw std::length_error("text too large");
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  // Appends to the last line (there must be one).
  void append_to_last(std::string_view more) {
    if (text_.size() + more.size() > UINT32_MAX) throw std::length_error("text too large");
    text_.append(more);
    ends_.back() = static_cast<std::uint32_t>(text_.size());
  }
  void pop_back() {
    ends_.pop_back();
    text_.resize(ends_.empty() ? 0 : ends_.back());
  }

  void clear() {
    text_.clear();
    ends_.clear();
  }
  // Gives the memory back as well.
  void release() {
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
  }
  void reserve(std::size_t lines, std::size_t chars) {
    ends_.reserve(lines);
    text_.reserve(chars);
  }
  // Takes over text holding all lines one after the other and the end of each
  // line in it (nondecreasing, the last one text.size()).
  void assign(std::string text, std::vector<std::uint32_t> ends) {
    if (text.size() > UINT32_MAX) throw std::length_error("text too large");
    text_ = std::move(text);
    ends_ = std::move(ends);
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
    if (text_.size() + added > UINT32_MAX) throw std::length_error("text too large");
    text_.resize(text_.size() + added);
    ends_.resize(n + k);
    char* const text = text_.data();
    std::size_t charShift = added, lineShift = k, lineEnd = n;
    for (std::size_t j = k; j-- > 0;) {
      const std::size_t b = before[j];
      const std::size_t from = b == 0 ? 0 : ends_[b - 1];
      const std::size_t to = lineEnd == 0 ? 0 : ends_[lineEnd - 1];
      if (to > from) std::memmove(text + from + charShift, text + from, to - from);
      for (std::size_t i = lineEnd; i-- > b;)
        ends_[i + lineShift] = static_cast<std::uint32_t>(ends_[i] + charShift);
      const std::string_view t(texts[j]);
      charShift -= t.size();
      --lineShift;
      if (!t.empty()) std::memcpy(text + from + charShift, t.data(), t.size());
      ends_[b + lineShift] = static_cast<std::uint32_t>(from + charShift + t.size());
      lineEnd = b;
    }
  }

  // All lines one after the other, without line ends.
  std::string_view chars() const { return text_; }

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
    std::string_view operator[](difference_type n) const { return (*l_)[i_ + n]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { auto t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { auto t = *this; --i_; return t; }
    const_iterator& operator+=(difference_type n) { i_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { i_ -= n; return *this; }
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
    return a.ends_ == b.ends_ && a.text_ == b.text_;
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
  std::string text_;
  std::vector<std::uint32_t> ends_;  // end of each line in text_
};

// How a listing line is shown (in the window, on standard output): a line
// that carries its own CR LF (RETFIE, RETURN) shows as itself and an empty line
// after it. Appends the shown text of `line` and its line end to out.
inline void AppendShownLine(std::string& out, std::string_view line) {
  if (line.find('\r') == std::string_view::npos) {
    out += line;
  } else {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
      out += line[i];
    }
  }
  out += '\n';
}

}  // namespace tolvane
