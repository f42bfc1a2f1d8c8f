#pragma once

#include <QObject>

// Applies the theme saved in the settings.
class StyleSheet : public QObject {
    Q_OBJECT
public:
    StyleSheet();
    void load();
};
