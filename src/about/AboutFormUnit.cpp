#include "AboutFormUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  setModal(true);
  FormCreate();
}

void TAboutBox::FormCreate() {
  auto* layout = new QVBoxLayout(this);
  ProductName = new QLabel("Partiva", this);
  ProductName->setObjectName("ProductName");
  Version = new QLabel("Version " PARTIVA_VERSION, this);
  Version->setObjectName("Version");
  OkButton = new QPushButton("OK", this);
  OkButton->setObjectName("OkButton");
  connect(OkButton, &QPushButton::clicked, this, &TAboutBox::OkButtonClick);
  layout->addWidget(ProductName, 0, Qt::AlignHCenter);
  layout->addWidget(Version, 0, Qt::AlignHCenter);
  layout->addWidget(OkButton, 0, Qt::AlignHCenter);
  setFixedSize(298, 213);
}

void TAboutBox::OkButtonClick() { accept(); }
