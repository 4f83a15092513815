// A temporary folder for animation files written by the tests, and the
// headless backend whose virtual clock times the frames.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "tests/support/AnimWriters.h"

struct AnimTEMP {
  std::string dir;
  AnimTEMP() {
    char pattern[] = "/tmp/qzanimXXXXXX";
    dir = mkdtemp(pattern);
  }
  ~AnimTEMP() { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const qztest::Bytes& bytes) const {
    std::string path = dir + "/" + name;
    qztest::WriteFileBytes(path, bytes);
    return path;
  }
};

inline HeadlessBackend* UseHeadlessClock() {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend* raw = backend.get();
  SetBackend(std::move(backend));
  return raw;
}

inline bool IsRectEmptyish(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
