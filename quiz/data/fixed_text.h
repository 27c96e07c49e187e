// The fixed texts several subsystems share (captions, extensions, termination reasons).
#pragma once

constexpr int FIXED_TEXT_COUNT = 31;

// Entry n of the table for 0 <= n <= 30, "*ERROR*" for any other n.
const char* fixed_text(int n);
