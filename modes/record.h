// The record screen's statistics over the numbers of one practice log.
#pragma once

#include <cstdint>

#include "save/save_data.h"

// The mean of the first count slots, summed in double precision; 0 for a
// list without numbers.
double list_mean(const int32_t* slots, int32_t count);
// The smallest / largest of the first count slots, or -1 when count is 0.
int32_t list_min(const int32_t* slots, int32_t count);
int32_t list_max(const int32_t* slots, int32_t count);
// The mean of a log read piece by piece; equal to list_mean over its numbers.
double log_mean(const LogStats& stats);
