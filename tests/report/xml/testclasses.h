/*
 * Declares the object model the serializer tests work on. Leaf objects (font, picture, variable)
 * hold plain fields behind the getter/setter pairs that testclasses.cpp binds. TTestVariables owns
 * its items and exposes them through the TfrxCollection interface. TTestComponent is the tree
 * root: each node holds a non-owning parent pointer and a child list that serializedChildren hands
 * to the writer. Loaded records how often it ran and whether IsLoading was still set when it did.
 */
#pragma once

// Small component classes covering every property kind, for the serializer tests.
#include "base/metadata.h"
#include "report/xml/component.h"

#include <QList>
#include <memory>
#include <ostream>

// Lets GoogleTest print a QString in failure messages as a quoted string converted with
// toStdString.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tw::test {

const EnumInfo &hAlignEnum();   // haLeft haRight haCenter haBlock
const EnumInfo &fontStyleEnum(); // fsBold fsItalic fsUnderline fsStrikeOut

class TTestFont : public Object {
    TW_OBJECT(TTestFont)
    QString name = QStringLiteral("Arial");
    int size = 10;
    int style = 0;
    const QString &getName() const { return name; }
    void setName(const QString &v) { name = v; }
    int getSize() const { return size; }
    void setSize(int v) { size = v; }
    int getStyle() const { return style; }
    void setStyle(int v) { style = v; }
};

// A nested object with data outside its published properties.
class TTestPicture : public Object, public TfrxDefinedProperties {
    TW_OBJECT(TTestPicture)
    QByteArray data;
    void DefineProperties(TfrxFiler &filer) override;
};

class TTestVariable : public Object {
    TW_OBJECT(TTestVariable)
    QString name;
    Variant value;
    Component *dataSet = nullptr;
    const QString &getName() const { return name; }
    void setName(const QString &v) { name = v; }
    Variant getValue() const { return value; }
    void setValue(const Variant &v) { value = v; }
    Component *getDataSet() const { return dataSet; }
    void setDataSet(Component *v) { dataSet = v; }
};

class TTestVariables : public TfrxCollection {
public:
    // Owns each variable; the collection is freed with the report.
    std::vector<std::unique_ptr<TTestVariable>> items;
    int Count() const override { return int(items.size()); }
    // i must lie in [0, Count()); there is no bounds check.
    Object *Item(int i) const override { return items[size_t(i)].get(); }
    // Appends a default-constructed variable and returns it for the reader to fill.
    Object *AddItem() override
    {
        items.push_back(std::make_unique<TTestVariable>());
        return items.back().get();
    }
    void ClearItems() override { items.clear(); }
};

// Base of the tree: a component with a parent and child objects.
class TTestComponent : public Component {
    TW_OBJECT(TTestComponent)
    explicit TTestComponent(Component *owner = nullptr, TTestComponent *parent = nullptr);
    ~TTestComponent() override;
    // Both links are non-owning; the constructor and destructor keep them consistent.
    TTestComponent *parent = nullptr;
    QList<TTestComponent *> objects;
    int loadedCalls = 0;
    // Starts true and is overwritten by each Loaded call with the IsLoading() value at that
    // moment.
    bool loadingSeenByLoaded = true;
    QList<Component *> serializedChildren() const override
    {
        // Copies into a Component* list in child order.
        return QList<Component *>(objects.begin(), objects.end());
    }
    void Loaded() override
    {
        ++loadedCalls;
        loadingSeenByLoaded = IsLoading();
    }
};

class TTestReport : public TTestComponent {
    TW_OBJECT(TTestReport)
    using TTestComponent::TTestComponent;
    QString script;
    bool dotMatrix = false;
    TTestVariables variables;
    bool isReport() const override { return true; }
    const QString &getScript() const { return script; }
    void setScript(const QString &v) { script = v; }
    bool getDotMatrix() const { return dotMatrix; }
    void setDotMatrix(bool v) { dotMatrix = v; }
    void DefineProperties(TfrxFiler &filer) override;
};

class TTestView : public TTestComponent {
    TW_OBJECT(TTestView)
    using TTestComponent::TTestComponent;
    double left = 0, top = 0, width = 0, height = 0;
    int hAlign = 0;
    bool visible = true;
    int tag = 0;
    bool parentFont = false;
    TTestFont font;
    TTestPicture picture;
    Component *dataSet = nullptr;
    QString caption;
    Variant value;
    QChar ch = QLatin1Char('a');
    qint64 big = 0;
    QString lines;
    QString onClick;
    QString events; // a host event: never written

    double getLeft() const { return left; }
    void setLeft(double v) { left = v; }
    double getTop() const { return top; }
    void setTop(double v) { top = v; }
    double getWidth() const { return width; }
    void setWidth(double v) { width = v; }
    double getHeight() const { return height; }
    void setHeight(double v) { height = v; }
};

class TTestMemo : public TTestView {
    TW_OBJECT(TTestMemo)
    using TTestView::TTestView;
    QString text;
    // These three overrides make the memo expose text as its memo content.
    bool hasMemoText() const override { return true; }
    QString memoText() const override { return text; }
    void setMemoText(const QString &t) override { text = t; }
};

// A nested object only some instances have.
class TTestOptional : public TTestComponent {
    TW_OBJECT(TTestOptional)
    using TTestComponent::TTestComponent;
    // Null unless a test creates it; the Extra getter then returns null.
    std::unique_ptr<TTestFont> extra;
};

// A host container (the form owning the report and the parameter dataset).
class TTestHost : public Component {
    TW_OBJECT(TTestHost)
    using Component::Component;
    // Reports this object as a Host container.
    ContainerKind containerKind() const override { return ContainerKind::Host; }
};

void registerTestClasses();

} // namespace tw::test
