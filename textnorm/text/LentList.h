#pragma once
// Lists lent by the calling thread for the length of one call: a pass over a long text fills the
// same list on every call instead of allocating a new one, whose fresh pages the system must fault
// in and zero each time (most of the time of a pass over 100 KB on a loaded machine). A call that
// borrows while an outer one holds a list gets a list of its own.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "textnorm/text/TextHelpers.h"

namespace lexwright {

template <class T>
class LentList {
public:
    LentList() : list_(take()) {}
    ~LentList() { give_back(std::move(list_)); }
    LentList(const LentList&) = delete;
    LentList& operator=(const LentList&) = delete;

    std::vector<T>& operator*() { return *list_; }
    std::vector<T>* operator->() { return list_.get(); }
    const std::vector<T>& operator*() const { return *list_; }
    const std::vector<T>* operator->() const { return list_.get(); }

private:
    // A list that grew past this goes back to the system: a huge text once read keeps no memory
    // (the words of a megabyte of text are kept).
    static constexpr std::size_t kLargestKept = std::size_t{1} << 18;

    static std::vector<std::unique_ptr<std::vector<T>>>& pool() {
        thread_local std::vector<std::unique_ptr<std::vector<T>>> lists;
        return lists;
    }
    static std::unique_ptr<std::vector<T>> take() {
        auto& lists = pool();
        if (lists.empty()) return std::make_unique<std::vector<T>>();
        auto list = std::move(lists.back());
        lists.pop_back();
        list->clear();
        return list;
    }
    static void give_back(std::unique_ptr<std::vector<T>> list) {
        if (list->capacity() > kLargestKept) return;
        pool().push_back(std::move(list));
    }

    std::unique_ptr<std::vector<T>> list_;
};

// The words of a text (split_whitespace) in a lent list.
class LentWords {
public:
    explicit LentWords(std::string_view text) { split_whitespace_into(text, *list_); }

    std::span<const std::string_view> span() const { return *list_; }
    operator std::span<const std::string_view>() const { return span(); }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    const std::string_view& operator[](std::size_t i) const { return (*list_)[i]; }
    auto begin() const { return list_->cbegin(); }
    auto end() const { return list_->cend(); }
    const std::string_view& back() const { return list_->back(); }

private:
    LentList<std::string_view> list_;
};

}  // namespace lexwright
