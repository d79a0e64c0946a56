#pragma once
// A table of one row per frame and the same number of values in every row, in one block. The
// segmentation of a long recording has millions of frames: a vector per row would cost more
// than the values themselves (three hours at 589 frames per window: 400 MB instead of 130 MB).

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace vocalith {

// One row of a table, valid while the table lives.
class FrameRow {
public:
    FrameRow(const float* data, std::size_t size) noexcept : data_(data), size_(size) {}

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const float* data() const noexcept { return data_; }
    const float* begin() const noexcept { return data_; }
    const float* end() const noexcept { return data_ + size_; }
    float operator[](std::size_t i) const noexcept { return data_[i]; }
    std::vector<float> toVector() const { return {begin(), end()}; }

    friend bool operator==(FrameRow a, FrameRow b) noexcept { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    friend bool operator==(FrameRow a, const std::vector<float>& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const float* data_;
    std::size_t size_;
};

class FrameTable {
public:
    FrameTable() = default;
    // `rows` rows of `columns` zeros.
    FrameTable(std::size_t rows, std::size_t columns) : values_(rows * columns, 0.0f), rows_(rows), columns_(columns) {}
    // Rows as wide as the widest; shorter rows are padded with zeros.
    FrameTable(const std::vector<std::vector<float>>& rows) { assign(rows.begin(), rows.end()); }  // NOLINT: implicit
    FrameTable(std::initializer_list<std::vector<float>> rows) { assign(rows.begin(), rows.end()); }

    std::size_t size() const noexcept { return rows_; }  // rows
    bool empty() const noexcept { return rows_ == 0; }
    std::size_t columns() const noexcept { return columns_; }
    FrameRow operator[](std::size_t row) const noexcept { return {values_.data() + row * columns_, columns_}; }
    FrameRow front() const noexcept { return (*this)[0]; }
    FrameRow back() const noexcept { return (*this)[rows_ - 1]; }
    float* row(std::size_t row) noexcept { return values_.data() + row * columns_; }
    const std::vector<float>& values() const noexcept { return values_; }  // row-major

    bool operator==(const FrameTable&) const = default;

private:
    template <class It>
    void assign(It first, It last) {
        rows_ = static_cast<std::size_t>(last - first);
        for (It it = first; it != last; ++it) columns_ = std::max(columns_, it->size());
        values_.assign(rows_ * columns_, 0.0f);
        for (std::size_t r = 0; first != last; ++first, ++r) std::copy(first->begin(), first->end(), row(r));
    }

    std::vector<float> values_;
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
};

}  // namespace vocalith
