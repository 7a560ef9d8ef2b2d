#pragma once

#include <QList>
#include <QString>

// One row of the profile editor's region tree: a province (level 0) with its cities, or a
// city (level 1). A city's oid holds the name of its province (not its id).
struct TreeViewNode
{
    QString oid;
    unsigned int nodeLevel = 0;
    QString nodeObject;
    QList<TreeViewNode> nodeChildren;
    bool isExpanded = false;
};
