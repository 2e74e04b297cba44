# A first start: no settings file and no macro list yet.
open
inspect BARPAGE maclist
inspect ZENTRKEY1.NUMBER Visible
