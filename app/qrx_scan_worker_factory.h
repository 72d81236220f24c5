#pragma once
// Where the main window's scan workers come from.
#include <memory>

#include "qrx_scan_worker.h"

// Makes the two workers of a scan (created, not started). Tests put in workers of their own.
class TScanWorkerFactory {
 public:
  virtual ~TScanWorkerFactory() = default;
  virtual std::unique_ptr<TWorkerThread> CreateScanVirus(TScanRequest request);
  virtual std::unique_ptr<TWorkerThread> CreateScanSpyware(TScanRequest request);
};
