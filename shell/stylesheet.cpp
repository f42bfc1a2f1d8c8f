#include "stylesheet.h"

StyleSheet::StyleSheet() : QObject(nullptr) {}

void StyleSheet::load() {}
