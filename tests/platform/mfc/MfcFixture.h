// A fresh headless screen, window layer and class-library state per test.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/dialogs/DialogResponder.h"
#include "platform/mfc/Mfc.h"

class MfcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserResetState();
    AfxResetState();
    DialogResponderReset();
    auto b = std::make_unique<HeadlessBackend>();
    // Taken before the move, which leaves `b` null; SetBackend then owns the object.
    backend = b.get();
    SetBackend(std::move(b));
  }
  void TearDown() override {
    // Windows and class-library state are reset while the backend they were made on is still
    // installed.
    UserResetState();
    AfxResetState();
    DialogResponderReset();
    ResetBackend();
  }
  HeadlessBackend* backend = nullptr;
};
