#pragma once
// Marks what the Palnest library exports to its host. The library is built
// with every other symbol hidden: the friend service class (with its
// virtual tables) and its singleton base are all a host links against.

#define PALNEST_API __attribute__((visibility("default")))
