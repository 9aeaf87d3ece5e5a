#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QListWidget;
class QPushButton;
class QVBoxLayout;
namespace zuva {

// The side bar of the main window: sections (buttons) each with a list of
// items (icon over caption); only the current section's items are shown.
//
// - Selecting a section that is not current (a click, or SetSectionIndex)
//   first selects its first item, then raises sectionChange, then itemChange.
// - SetItemIndex raises nothing; ItemIndex is -1 when no item is selected.
// - Item indices count within the current section.
// - Once shown, a side bar without a current section makes its first section
//   current, selecting no item and raising nothing.
class CSideBar : public QWidget {
    Q_OBJECT
public:
    explicit CSideBar(QWidget* parent = nullptr);

    void SetImages(const QList<QIcon>& images) { images_ = images; }
    void SetItemSize(int size);
    void SetSectionHeight(int height) { sectionHeight_ = height; }
    int AddSection(const QString& caption);
    void AddItem(int section, const QString& caption, int imageIndex);

    int SectionCount() const { return static_cast<int>(sections_.size()); }
    int ItemCount(int section) const;
    QString SectionCaption(int section) const { return sections_.value(section).caption; }
    QString ItemCaption(int section, int item) const;

    int SectionIndex() const { return section_; }
    void SetSectionIndex(int section);
    int ItemIndex() const { return item_; }
    void SetItemIndex(int item);

    // What a click on an item does (also used by tests).
    void ClickItem(int item);

signals:
    void sectionChange();
    void itemChange();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QString caption;
        int image = -1;
    };
    struct Section {
        QString caption;
        QList<Item> items;
        QPushButton* button = nullptr;
    };

    void EnsureCurrentSection();
    void Rebuild();
    void ShowSelection();

    QList<Section> sections_;
    QList<QIcon> images_;
    QVBoxLayout* layout_ = nullptr;
    QListWidget* list_ = nullptr;
    int section_ = -1;
    int item_ = -1;
    int itemSize_ = 60;
    int sectionHeight_ = 40;
    bool updating_ = false;
};

}  // namespace zuva
