#pragma once
// Launchers of the line-reorder kernels. Both frames' images lie in device memory (the staging ring or
// GPUDirect buffers, and a reorder pool frame); borrowed for the call only. The kernel is queued on the
// default stream and not waited for: the caller's next GPU operation is ordered after it.

#include <Quorvane/QuorvaneFrame.h>

// True when the launch was accepted and no GPU error is pending. A frame whose row count the sensor order
// cannot map one to one is refused (false) rather than written partly.
bool launchLineReorderGSPINT4521(const Quorvane::CQuorvaneFrame& src, const Quorvane::CQuorvaneFrame& dst);
bool launchLineReorderGSPINT4521Bin(const Quorvane::CQuorvaneFrame& src, const Quorvane::CQuorvaneFrame& dst);
bool launchLineReorderIMX661(const Quorvane::CQuorvaneFrame& src, const Quorvane::CQuorvaneFrame& dst);
