#pragma once

#include <QString>

#include "Button.h"

// A button that carries one text, whose meaning is its creator's: an item id on the item
// builds and recipes, a claim link or code on the gift detail, a voice file on the chat.
class EquipmentButton : public Button
{
    Q_OBJECT
    Q_PROPERTY(QString info MEMBER info)
public:
    using Button::Button;

    QString info;
};
