/*
 * Declares listed() for callers, while its body sits in listed.cpp.
 */
#pragma once

int listed();
