<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="fr_FR">
<context>
    <name>QVBExplorer</name>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Taille réelle</translation>
    </message>
    <message>
        <source>Stored Size</source>
        <translation>Taille stockée</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Taux</translation>
    </message>
    <message>
        <source>Copier la cellule</source>
        <translation>Copier la cellule</translation>
    </message>
    <message>
        <source>Copier la ligne</source>
        <translation>Copier la ligne</translation>
    </message>
    <message>
        <source>Copier les lignes</source>
        <translation>Copier les lignes</translation>
    </message>
    <message>
        <source>Largeur Automatique</source>
        <translation>Largeur Automatique</translation>
    </message>
    <message>
        <source>Largeur Minimale</source>
        <translation>Largeur Minimale</translation>
    </message>
    <message>
        <source>Largeur Personnalisée...</source>
        <translation>Largeur Personnalisée...</translation>
    </message>
    <message>
        <source>Custom Width</source>
        <translation>Largeur personnalisée</translation>
    </message>
    <message>
        <source>Enter width in pixels</source>
        <translation>Largeur en pixels</translation>
    </message>
    <message>
        <source>Défilement ici</source>
        <translation>Défilement ici</translation>
    </message>
    <message>
        <source>Debut</source>
        <translation>Début</translation>
    </message>
    <message>
        <source>Fin</source>
        <translation>Fin</translation>
    </message>
    <message>
        <source>Page précédente</source>
        <translation>Page précédente</translation>
    </message>
    <message>
        <source>Page suivante</source>
        <translation>Page suivante</translation>
    </message>
    <message>
        <source>Filter this folder: part of a name or masks (*.png)</source>
        <translation>Filtrer ce dossier : partie d'un nom ou masques (*.png)</translation>
    </message>
    <message>
        <source>Filter this folder</source>
        <translation>Filtrer ce dossier</translation>
    </message>
    <message>
        <source>&amp;Find in archive...</source>
        <translation>&amp;Rechercher dans l'archive...</translation>
    </message>
    <message>
        <source>Find in archive</source>
        <translation>Rechercher dans l'archive</translation>
    </message>
    <message>
        <source>Name, part of a name or masks (*.png; *.txt)</source>
        <translation>Nom, partie d'un nom ou masques (*.png; *.txt)</translation>
    </message>
    <message>
        <source>Find entries named</source>
        <translation>Rechercher les éléments nommés</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Rechercher</translation>
    </message>
    <message>
        <source>Entries found</source>
        <translation>Éléments trouvés</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>Type a name, part of a name or a mask such as *.png.</source>
        <translation>Tapez un nom, une partie d'un nom ou un masque tel que *.png.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>Open an archive and wait for running work to end, then search.</source>
        <translation>Ouvrez une archive et attendez la fin du travail en cours, puis recherchez.</translation>
    </message>
    <message>
        <source>No entry found.</source>
        <translation>Aucun élément trouvé.</translation>
    </message>
    <message>
        <source>The first %d entries found are shown.</source>
        <translation>Les %d premiers éléments trouvés sont affichés.</translation>
    </message>
    <message>
        <source>%d entries found.</source>
        <translation>%d éléments trouvés.</translation>
    </message>
    <message>
        <source>E&amp;xtract selected...</source>
        <translation>E&amp;xtraire la sélection...</translation>
    </message>
    <message>
        <source>Extracting %d / %d: %s</source>
        <translation>Extraction %d / %d : %s</translation>
    </message>
    <message>
        <source>Extraction cancelled: the files written so far are complete.</source>
        <translation>Extraction annulée : les fichiers déjà écrits sont complets.</translation>
    </message>
    <message>
        <source>Cannot extract to "%s"</source>
        <translation>Impossible d'extraire dans « %s »</translation>
    </message>
</context>
</TS>
