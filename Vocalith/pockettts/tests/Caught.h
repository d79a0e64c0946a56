#pragma once
// The error of type E that `body` throws; a test failure when it throws none.

#include <gtest/gtest.h>

#include <stdexcept>

template <class E, class F>
E caught(F&& body) {
    try {
        body();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    throw std::logic_error("nothing thrown");
}
