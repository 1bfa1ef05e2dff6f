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
    <message>
        <source>&amp;Test archive</source>
        <translation>&amp;Tester l'archive</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Propriétés</translation>
    </message>
    <message>
        <source>Testing %s</source>
        <translation>Test de %s</translation>
    </message>
    <message>
        <source>Test cancelled.</source>
        <translation>Test annulé.</translation>
    </message>
    <message>
        <source>Cannot test "%s"</source>
        <translation>Impossible de tester « %s »</translation>
    </message>
    <message>
        <source>Checking the SHA3-256 of %s</source>
        <translation>Vérification du SHA3-256 de %s</translation>
    </message>
    <message>
        <source>Cannot show the properties</source>
        <translation>Impossible d'afficher les propriétés</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Élément</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>Problème</translation>
    </message>
    <message>
        <source>Entries that failed</source>
        <translation>Éléments en échec</translation>
    </message>
    <message>
        <source>Test of the archive</source>
        <translation>Test de l'archive</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Propriétés</translation>
    </message>
    <message>
        <source>enciphered: not tested without the archive's key</source>
        <translation>chiffré : non testé sans la clé de l'archive</translation>
    </message>
    <message>
        <source> (the entry is enciphered: is the key right?)</source>
        <translation> (l'élément est chiffré : la clé est-elle juste ?)</translation>
    </message>
    <message>
        <source>decoded %d bytes, the directory says %d</source>
        <translation>%d octets décodés, le répertoire en annonce %d</translation>
    </message>
    <message>
        <source>a digest entry must hold 32 bytes</source>
        <translation>une empreinte doit tenir sur 32 octets</translation>
    </message>
    <message>
        <source>the SHA3-256 digest does not match %s</source>
        <translation>l'empreinte SHA3-256 ne correspond pas à %s</translation>
    </message>
    <message>
        <source>All %d entries are good; %d digests match.</source>
        <translation>Les %d éléments sont bons ; %d empreintes correspondent.</translation>
    </message>
    <message>
        <source>All %d entries are good.</source>
        <translation>Les %d éléments sont bons.</translation>
    </message>
    <message>
        <source>%d of %d entries tested failed.</source>
        <translation>%d des %d éléments testés sont en échec.</translation>
    </message>
    <message>
        <source>%d enciphered entries were not tested: open the archive with its key to test them.</source>
        <translation>%d éléments chiffrés n'ont pas été testés : ouvrez l'archive avec sa clé pour les tester.</translation>
    </message>
    <message>
        <source>%d bytes</source>
        <translation>%d octets</translation>
    </message>
    <message>
        <source>Stored</source>
        <translation>Stocké</translation>
    </message>
    <message>
        <source>Fast LZ</source>
        <translation>LZ rapide</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>RC5 (enciphered)</source>
        <translation>RC5 (chiffré)</translation>
    </message>
    <message>
        <source>LZMA with the x86 filter</source>
        <translation>LZMA avec le filtre x86</translation>
    </message>
    <message>
        <source>Unknown style %d</source>
        <translation>Style inconnu %d</translation>
    </message>
    <message>
        <source>the digest entry cannot be read: %s</source>
        <translation>l'empreinte ne peut pas être lue : %s</translation>
    </message>
    <message>
        <source>the entry is enciphered: give the key to check it</source>
        <translation>l'élément est chiffré : donnez la clé pour le vérifier</translation>
    </message>
    <message>
        <source>the entry cannot be read: %s</source>
        <translation>l'élément ne peut pas être lu : %s</translation>
    </message>
    <message>
        <source>Contains</source>
        <translation>Contient</translation>
    </message>
    <message>
        <source>%d files, %d folders</source>
        <translation>%d fichiers, %d dossiers</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Enciphered</source>
        <translation>Chiffré</translation>
    </message>
    <message>
        <source>Yes (RC5)</source>
        <translation>Oui (RC5)</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>bytes %d to %d of the archive</source>
        <translation>octets %d à %d de l'archive</translation>
    </message>
    <message>
        <source>none (no .sha3 companion)</source>
        <translation>aucune (pas de fichier .sha3)</translation>
    </message>
    <message>
        <source>Good: the entry matches it.</source>
        <translation>Bonne : l'élément lui correspond.</translation>
    </message>
    <message>
        <source>Bad: the entry's SHA3-256 is %s.</source>
        <translation>Mauvaise : le SHA3-256 de l'élément est %s.</translation>
    </message>
    <message>
        <source>Not checked: %s.</source>
        <translation>Non vérifiée : %s.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Select a file to preview it.</source>
        <translation>Sélectionnez un fichier pour en voir l'aperçu.</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Lecture...</translation>
    </message>
    <message>
        <source>%s is not a picture this program can show.</source>
        <translation>%s n'est pas une image que ce programme sait afficher.</translation>
    </message>
    <message>
        <source>&amp;Preview pane</source>
        <translation>&amp;Volet d'aperçu</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>%d entries selected.</source>
        <translation>%d éléments sélectionnés.</translation>
    </message>
    <message>
        <source>%s is too large to preview (%s).</source>
        <translation>%s est trop grand pour l'aperçu (%s).</translation>
    </message>
    <message>
        <source>%s cannot be shown: %s</source>
        <translation>%s ne peut pas être affiché : %s</translation>
    </message>
    <message>
        <source>Cannot drag the entries</source>
        <translation>Impossible de glisser les éléments</translation>
    </message>
    <message>
        <source>Preparing the drag: %s</source>
        <translation>Préparation du glisser : %s</translation>
    </message>
    <message>
        <source>The entries are ready: drag them again.</source>
        <translation>Les éléments sont prêts : glissez-les de nouveau.</translation>
    </message>
    <message>
        <source>Create a new archive from these folders?%s</source>
        <translation>Créer une nouvelle archive à partir de ces dossiers ?%s</translation>
    </message>
    <message>
        <source>F&amp;ile</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Create a New QVB...</source>
        <translation>&amp;Créer une archive QVB...</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Ouvrir...</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Archives réc&amp;entes</translation>
    </message>
    <message>
        <source>Re&amp;load</source>
        <translation>Rec&amp;harger</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Outils</translation>
    </message>
    <message>
        <source>&amp;Export folder...</source>
        <translation>&amp;Exporter le dossier...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>%d Files</source>
        <translation>%d fichiers</translation>
    </message>
    <message>
        <source>%.1f kB uncompressed ( %.1f kB compressed )</source>
        <translation>%.1f kB non compressés ( %.1f kB compressés )</translation>
    </message>
    <message>
        <source>Reading %s...</source>
        <translation>Lecture de %s...</translation>
    </message>
    <message>
        <source>Done.</source>
        <translation>Terminé.</translation>
    </message>
    <message>
        <source>Fichier protégé par mot de passe</source>
        <translation>Fichier protégé par mot de passe</translation>
    </message>
    <message>
        <source>Entrez la clé</source>
        <translation>Entrez la clé</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Dossiers</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Folders and files</source>
        <translation>Dossiers et fichiers</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Barre d&apos;état</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Rapport d&apos;erreur</source>
        <translation>Rapport d&apos;erreur</translation>
    </message>
    <message>
        <source>Un événement imprévu vient d&apos;avoir lieu, le système d&apos;exploitation et/ou l&apos;application sont potentiellement devenus instable, afin de préserver l&apos;intégrité des données déjà enregistrées, l&apos;application va être fermée.</source>
        <translation>Un événement imprévu vient d&apos;avoir lieu, le système d&apos;exploitation et/ou l&apos;application sont potentiellement devenus instable, afin de préserver l&apos;intégrité des données déjà enregistrées, l&apos;application va être fermée.</translation>
    </message>
    <message>
        <source>Merci de ne pas envoyer une capture d&apos;écran de cet écran mais bien le rapport d&apos;erreur.</source>
        <translation>Merci de ne pas envoyer une capture d&apos;écran de cet écran mais bien le rapport d&apos;erreur.</translation>
    </message>
    <message>
        <source>Un rapport contenant des détails sur l&apos;erreur a été généré, vous pouvez le consulter à l&apos;aide des boutons ci-dessous ou l&apos;envoyer au support technique Velmora pour investigations. Dans ce dernier cas, merci de préciser au mieux le contexte et les actions qui ont conduit à cette erreur.</source>
        <translation>Un rapport contenant des détails sur l&apos;erreur a été généré, vous pouvez le consulter à l&apos;aide des boutons ci-dessous ou l&apos;envoyer au support technique Velmora pour investigations. Dans ce dernier cas, merci de préciser au mieux le contexte et les actions qui ont conduit à cette erreur.</translation>
    </message>
    <message>
        <source>Consulter les détails...</source>
        <translation>Consulter les détails...</translation>
    </message>
    <message>
        <source>Envoyer le rapport...</source>
        <translation>Envoyer le rapport...</translation>
    </message>
    <message>
        <source>Quitter</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>&amp;Add files...</source>
        <translation>&amp;Ajouter des fichiers...</translation>
    </message>
    <message>
        <source>Add &amp;folder...</source>
        <translation>Ajouter un &amp;dossier...</translation>
    </message>
    <message>
        <source>&amp;New folder...</source>
        <translation>&amp;Nouveau dossier...</translation>
    </message>
    <message>
        <source>&amp;Rename...</source>
        <translation>&amp;Renommer...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edition</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Ajouter des fichiers</translation>
    </message>
</context>
</TS>
