#include "updateManager.h"

UpdateManager::UpdateManager() : QObject(nullptr) {}

void UpdateManager::checkForUpdate() {}
