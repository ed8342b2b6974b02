#pragma once
// Marks the classes and functions that Sprocade exports to games.

#define SPROCADE_API __attribute__((visibility("default")))
