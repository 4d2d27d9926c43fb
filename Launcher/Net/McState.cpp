#include "Launcher/Net/McState.h"

#include "Launcher/App/StaticOrder.h"
#include "Platform/Thread.h"

namespace Qarno {

McState McState::sState QARNO_STATIC_ORDER(6);

McState::McState()
    : mThread(_null),
      mProgress(0.0f),
      mThread2(_null),
      mProgress2(0.0f),
      mKind(_KIND_NONE),
      mStallTick(0) {}

McState::~McState() {
  // A worker writes into its slot's buffer until it is stopped: stop both
  // before any buffer goes.
  delete mThread;
  mThread = _null;
  delete mThread2;
  mThread2 = _null;
  mData.Release();
  mData2.Release();
  // The lists and texts free themselves.
}

void McState::DeleteThread() {
  delete sState.mThread;
  sState.mThread = _null;
}

}  // namespace Qarno
