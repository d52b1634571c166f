#include "news/news_resources.h"

platform::res::ResourceBundle NewsResourceBundle() {
  platform::res::ResourceBundle bundle;
  platform::res::VersionTable& version = bundle.version;
  // The release of the product this program belongs to; the update notice
  // names a newer one as four dotted fields, so the text keeps that form.
  version.file_version = {1, 1, 0, 2};
  version.product_version = {1, 1, 0, 2};
  version.file_version_text = "1.1.0.2";
  version.product_version_text = "1.1.0.2";
  version.company_name = "Norvane";
  version.file_description = "Norvane Vudizevi Zadozazo News";
  version.product_name = "Norvane Vudizevi Zadozazo";
  version.internal_name = "rlxnews";
  version.original_file_name = "rlxnews.exe";
  version.legal_copyright = "Copyright (C) Norvane";
  version.translations = {{0x0409, 1252}};
  return bundle;
}
